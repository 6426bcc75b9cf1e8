#pragma once

#include "TextField.h"

class PollSwitch;
class SettingsStore;
class SystemClipboard;

// The alarm message of the "Quiltick" tab. Every change of the text stores the
// whole text under "MessageEntries" / "MessageEntry"; a failed write is
// ignored, since the next change writes the whole text again. The empty text
// means no message: an alarm then shows its own sentence. Clipboard failures
// are ignored.
class MessageText
{
public:
    MessageText(SettingsStore &store, SystemClipboard &clipboard, PollSwitch &pollSwitch);

    MessageText(const MessageText &) = delete;
    MessageText &operator=(const MessageText &) = delete;

    // User edits go through text().set(), which runs saveMessage().
    TextField &text() { return m_text; }
    const TextField &text() const { return m_text; }

    // The change reaction of the text.
    void saveMessage();
    // Replaces the text with the clipboard's text; no text or a failed read
    // keeps it.
    void pasteMessage();
    // Puts the text on the clipboard, the poll suspended around the write.
    void copyMessage();
    void clearMessage();
    // The start-up restore of the stored text.
    void loadMessage(const QString &storedText);

private:
    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    PollSwitch &m_pollSwitch;
    TextField m_text;
};
