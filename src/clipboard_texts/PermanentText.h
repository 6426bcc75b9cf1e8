#pragma once

#include "TextField.h"

class PollSwitch;
class SettingsStore;
class SystemClipboard;

// One of the three permanent texts of the "Quilnote" tab. It owns the slot's
// text and the enabled state of its "Insert" and "Clear" buttons, which are
// always enabled together. Every change of the text stores the whole text under
// "PermEntries" / "PermEntry<slot>" and then enables both buttons exactly when
// the text is not empty. Until its first change a slot keeps its buttons enabled
// even while empty (Fresh). Store and clipboard failures are ignored.
class PermanentText
{
public:
    enum class State
    {
        Fresh,  // empty, buttons enabled: as created, or loaded from an empty value
        Filled, // a text, buttons enabled
        Empty,  // empty after a change, buttons disabled
    };

    PermanentText(int slot, SettingsStore &store, SystemClipboard &clipboard,
                  PollSwitch &pollSwitch);

    PermanentText(const PermanentText &) = delete;
    PermanentText &operator=(const PermanentText &) = delete;

    int slot() const { return m_slot; }
    QString settingsKey() const;

    // The text; user edits go through text().set(), which runs the change step.
    TextField &text() { return m_text; }
    const TextField &text() const { return m_text; }

    bool buttonsEnabled() const { return m_buttonsEnabled; }
    State state() const;

    // The change step, run by the text field whenever its text changes.
    void onPermanentTextChange();
    // Puts the text on the clipboard, the poll suspended around the write.
    void insertPermanentText();
    // Empties the text, which runs the change step.
    void clearPermanentText();
    // The start-up restore of the stored text.
    void loadPermanentText(const QString &storedText);

private:
    const int m_slot;
    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    PollSwitch &m_pollSwitch;
    TextField m_text;
    bool m_buttonsEnabled = true;
};
