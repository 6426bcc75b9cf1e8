/*
 * Builds the history page on the ClipboardHistory model: the Clear button and the current-entry
 * field at the top, then five rows, each with an Insert button and a field. Field edits go to
 * setSlot() and clicks go to the model. A character key in the current-entry field goes to
 * onCurrentKey(). The model's signals refill the fields and enable the buttons, so the page holds
 * no copy of the history.
 */
#include "HistoryTab.h"

#include "ClipboardHistory.h"
#include "ExactTextEdit.h"
#include "IconButton.h"
#include "Twips.h"

#include <QFrame>
#include <QIcon>
#include <QToolButton>

HistoryTab::HistoryTab(ClipboardHistory &history, QWidget *parent)
    : QWidget(parent), m_history(history)
{
    const QString insertTip = tr("Use this text as ClipBoard Entry");
    m_buttons[0] = IconButton::make(
        this, QStringLiteral("Command0"), tr("Clear"), QStringLiteral(":/icons/clear.svg"),
        tr("Clear the current ClipBoard Entry"), Twips::onTabPage(120, 360, 612, 612));
    connect(m_buttons[0], &QToolButton::clicked, &m_history, &ClipboardHistory::clearCurrent);

    for (int k = 0; k < ClipboardHistory::slotCount; ++k) {
        // In twips, slot 0 sits at 360 and slot k at 1200 + (k − 1) × 720, so slot 3 is at 2640
        // and slot 5 at 4080.
        const int top = k == 0 ? 360 : 1200 + (k - 1) * 720;
        auto *field = new ExactTextEdit(this);
        field->setObjectName(QStringLiteral("Text%1").arg(k));
        field->setAccessibleName(k == 0 ? tr("Current entry") : tr("Entry %1").arg(k));
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        field->setGeometry(Twips::onTabPage(840, top, 4212, 612));
        m_fields[k] = field;
        connect(field, &ExactTextEdit::exactTextEdited, this,
                [this, k](const QString &text) { m_history.setSlot(k, text); });
        if (k == 0) {
            field->setAnnounceCharacterKeys(true);
            connect(field, &ExactTextEdit::characterKeyPressed, &m_history,
                    &ClipboardHistory::onCurrentKey);
            continue;
        }
        m_buttons[k] = IconButton::make(this, QStringLiteral("Command%1").arg(k), tr("Insert"),
                                        QStringLiteral(":/icons/insert.svg"), insertTip,
                                        Twips::onTabPage(120, top, 612, 612));
        connect(m_buttons[k], &QToolButton::clicked, this, [this, k] { m_history.insertSlot(k); });
        // Takes the model's current state, because insertEnabledChanged only reports later
        // changes.
        m_buttons[k]->setEnabled(m_history.insertEnabled(k));
    }

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line2"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    // The line is centred on 1080, between the current row, which ends at 972 (360 + 612), and the
    // first older row at 1200.
    line->setGeometry(Twips::onTabPage(120, 1080 - 15, 4920, 30));

    // Tab order follows the rows, top to bottom.
    QWidget *previous = m_buttons[0];
    for (int k = 0; k < ClipboardHistory::slotCount; ++k) {
        if (k > 0) {
            // The resulting order is Clear, Text0, Command1, Text1 and so on, down to Text5.
            setTabOrder(previous, m_buttons[k]);
            previous = m_buttons[k];
        }
        setTabOrder(previous, m_fields[k]);
        previous = m_fields[k];
    }

    connect(&m_history, &ClipboardHistory::slotChanged, this, &HistoryTab::showSlot);
    connect(&m_history, &ClipboardHistory::insertEnabledChanged, this,
            [this](int k, bool enabled) { m_buttons.at(k)->setEnabled(enabled); });
    // Fills every field once, since slotChanged only reports later changes.
    for (int k = 0; k < ClipboardHistory::slotCount; ++k)
        showSlot(k);
}

void HistoryTab::showSlot(int k)
{
    m_fields.at(k)->setExactText(m_history.slot(k));
}
