/*
 * Lays out the three permanent-text rows at fixed twip positions and wires each row to its
 * PermanentText model. Clicks and edits call the model directly. The model's text observer calls
 * refresh(), which copies the buttons' enabled state and the text back into the row, so the page
 * keeps no state beyond its widget pointers.
 */
#include "PermanentTextsTab.h"

#include "ExactTextEdit.h"
#include "IconButton.h"
#include "PermanentText.h"
#include "Twips.h"

#include <QFrame>
#include <QIcon>
#include <QToolButton>

namespace {

// Tops of the three rows, in twips on the page.
constexpr std::array<int, PermanentTextsTab::slotCount> rowTop = {360, 1860, 3360};
// 720 + 612 = 1332 = fieldHeight, so the Clear button ends level with the bottom of the field.
constexpr int clearOffset = 720; // the "Clear" button sits below "Insert"
constexpr int buttonLeft = 120;
constexpr int buttonSide = 612;
constexpr int fieldLeft = 840;
constexpr int fieldWidth = 4212;
constexpr int fieldHeight = 1332;
// Each rule lies midway between a field's bottom and the next row: (360 + 1332 + 1860) / 2 = 1776
// and (1860 + 1332 + 3360) / 2 = 3276.
constexpr std::array<int, 2> ruleY = {1776, 3276};
constexpr int ruleLeft = 120;
constexpr int ruleRight = 5040;
constexpr int ruleBox = 30; // the rule is drawn in the middle of this height

} // namespace

PermanentTextsTab::PermanentTextsTab(const std::array<PermanentText *, slotCount> &texts,
                                     QWidget *parent)
    : QWidget(parent)
{
    for (int i = 0; i < slotCount; ++i) {
        m_slots[i].model = texts[i];
        buildSlot(m_slots[i], i);
    }
    for (int i = 0; i < int(ruleY.size()); ++i) {
        auto *rule = new QFrame(this);
        rule->setObjectName(QStringLiteral("Line%1").arg(3 + i));
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        rule->setGeometry(
            Twips::onTabPage(ruleLeft, ruleY[i] - ruleBox / 2, ruleRight - ruleLeft, ruleBox));
    }
}

// The observers capture references to this page's slots, so they are removed before the slots go
// away.
PermanentTextsTab::~PermanentTextsTab()
{
    // The models outlive this page.
    for (auto &slot : m_slots)
        slot.model->text().setObserver({});
}

void PermanentTextsTab::buildSlot(Slot &slot, int index)
{
    const int top = rowTop[index];
    // Buttons are numbered in pairs: row 0 gets Command101 and Command102, row 1 gets 103 and 104,
    // row 2 gets 105 and 106. The fields are Text101 to Text103.
    const int firstButton = 101 + 2 * index;

    slot.insertButton = IconButton::make(this, QStringLiteral("Command%1").arg(firstButton),
                                         tr("Insert"), QStringLiteral(":/icons/insert.svg"),
                                         tr("Use this permanent text as ClipBoard Entry"),
                                         Twips::onTabPage(buttonLeft, top, buttonSide, buttonSide));
    slot.clearButton =
        IconButton::make(this, QStringLiteral("Command%1").arg(firstButton + 1), tr("Clear"),
                         QStringLiteral(":/icons/clear.svg"), tr("Clear this permanent text"),
                         Twips::onTabPage(buttonLeft, top + clearOffset, buttonSide, buttonSide));

    slot.field = new ExactTextEdit(this);
    slot.field->setObjectName(QStringLiteral("Text%1").arg(101 + index));
    slot.field->setAccessibleName(tr("Permanent text %1").arg(index + 1));
    slot.field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    slot.field->setGeometry(Twips::onTabPage(fieldLeft, top, fieldWidth, fieldHeight));

    PermanentText *model = slot.model;
    connect(slot.insertButton, &QToolButton::clicked, this,
            [model] { model->insertPermanentText(); });
    connect(slot.clearButton, &QToolButton::clicked, this,
            [model] { model->clearPermanentText(); });
    connect(slot.field, &ExactTextEdit::exactTextEdited, this,
            [model](const QString &text) { model->text().set(text); });
    // The observer holds a reference into m_slots, which stays valid for the page's lifetime; the
    // destructor removes it.
    model->text().setObserver([&slot] { refresh(slot); });
    refresh(slot);
}

void PermanentTextsTab::refresh(Slot &slot)
{
    // buttonsEnabled() is still true for a Fresh empty slot, so such a row shows enabled buttons.
    const bool enabled = slot.model->buttonsEnabled();
    slot.insertButton->setEnabled(enabled);
    slot.clearButton->setEnabled(enabled);
    // The field compares, and while hidden it only takes note.
    slot.field->setExactText(slot.model->text().text());
}
