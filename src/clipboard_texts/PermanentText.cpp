#include "PermanentText.h"

#include "PersistedValues.h"
#include "PollSwitch.h"
#include "SettingsStore.h"
#include "SystemClipboard.h"

PermanentText::PermanentText(int slot, SettingsStore &store, SystemClipboard &clipboard,
                             PollSwitch &pollSwitch)
    : m_slot(slot), m_store(store), m_clipboard(clipboard), m_pollSwitch(pollSwitch),
      m_text([this] { onPermanentTextChange(); })
{
    Q_ASSERT(slot >= 1 && slot <= 3);
}

QString PermanentText::settingsKey() const
{
    return PersistedValues::permEntryKey(m_slot);
}

PermanentText::State PermanentText::state() const
{
    if (!m_text.isEmpty())
        return State::Filled;
    return m_buttonsEnabled ? State::Fresh : State::Empty;
}

void PermanentText::onPermanentTextChange()
{
    // A failed write keeps the earlier stored value; the next change writes the
    // whole text again, so nothing is retried here.
    static_cast<void>(
        m_store.writeValue(PersistedValues::permEntries, settingsKey(), m_text.text()));
    m_buttonsEnabled = !m_text.isEmpty();
}

void PermanentText::insertPermanentText()
{
    m_pollSwitch.suspendPoll();
    // Each call goes ahead whatever the one before it did: a failed clear must
    // not keep the text off the clipboard.
    static_cast<void>(m_clipboard.clear());
    static_cast<void>(m_clipboard.writeText(m_text.text()));
    m_pollSwitch.rearmPoll();
}

void PermanentText::clearPermanentText()
{
    m_text.set(QString());
}

void PermanentText::loadPermanentText(const QString &storedText)
{
    m_text.set(storedText);
}
