#pragma once

#include <QWidget>
#include <array>

class ClipboardHistory;
class ExactTextEdit;
class QToolButton;

// The page of the tab "Quillet": the current entry with its "Clear" button,
// and the five older entries, each with its "Insert" button.
class HistoryTab : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryTab(ClipboardHistory &history, QWidget *parent = nullptr);

private:
    void showSlot(int k);

    ClipboardHistory &m_history;
    std::array<ExactTextEdit *, 6> m_fields{};
    std::array<QToolButton *, 6> m_buttons{}; // 0 is "Clear", 1 to 5 "Insert"
};
