#include "MessageText.h"

#include "PersistedValues.h"
#include "PollSwitch.h"
#include "SettingsStore.h"
#include "SystemClipboard.h"

MessageText::MessageText(SettingsStore &store, SystemClipboard &clipboard, PollSwitch &pollSwitch)
    : m_store(store), m_clipboard(clipboard), m_pollSwitch(pollSwitch),
      m_text([this] { saveMessage(); })
{
}

void MessageText::saveMessage()
{
    // A failed write keeps the earlier stored value; the next change writes
    // the whole text again, so nothing is retried here.
    static_cast<void>(m_store.writeValue(PersistedValues::messageEntries,
                                         PersistedValues::messageEntry, m_text.text()));
}

void MessageText::pasteMessage()
{
    const ClipboardRead read = m_clipboard.readText();
    if (read.status == ClipboardRead::Status::Text)
        m_text.set(read.text);
}

void MessageText::copyMessage()
{
    m_pollSwitch.suspendPoll();
    // A failed clear must not keep the text off the clipboard.
    static_cast<void>(m_clipboard.clear());
    static_cast<void>(m_clipboard.writeText(m_text.text()));
    m_pollSwitch.rearmPoll();
}

void MessageText::clearMessage()
{
    m_text.set(QString());
}

void MessageText::loadMessage(const QString &storedText)
{
    m_text.set(storedText);
}
