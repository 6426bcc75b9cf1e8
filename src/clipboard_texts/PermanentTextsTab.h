#pragma once

#include <QWidget>
#include <array>

class ExactTextEdit;
class PermanentText;
class QToolButton;

// The page of the tab "Quilnote": per slot an "Insert" and a "Clear" button and
// a text field. It mirrors the three PermanentText models and hands every user
// edit and click to them. Its fields keep the exact text and leave a hidden
// page alone until it is shown.
class PermanentTextsTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int slotCount = 3;

    PermanentTextsTab(const std::array<PermanentText *, slotCount> &texts,
                      QWidget *parent = nullptr);
    ~PermanentTextsTab() override;

private:
    struct Slot
    {
        PermanentText *model = nullptr;
        QToolButton *insertButton = nullptr;
        QToolButton *clearButton = nullptr;
        ExactTextEdit *field = nullptr;
    };

    void buildSlot(Slot &slot, int index);
    static void refresh(Slot &slot);

    std::array<Slot, slotCount> m_slots;
};
