#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// Per-user text values of the application "Quillet", addressed by section and
// key. A key never written reads as the caller's default; the empty text is a
// value of its own. Every later read returns a write at once, while the store
// may still be putting it on the disk (in order, without holding up the caller).
class SettingsStore
{
public:
    // Keys of one section and the texts they get, in the order they changed.
    using KeyTexts = QList<std::pair<QString, QString>>;

    virtual ~SettingsStore() = default;

    // The stored text, the default when the key was never written, or no value
    // when the store could not be read.
    virtual std::optional<QString> readValue(const QString &section, const QString &key,
                                             const QString &defaultValue) = 0;

    // True when the store has taken the text: later reads return it, and the store
    // keeps it (in memory, trying again, when the disk cannot take it yet) until it
    // is stored. False when it was not taken; the earlier value then stays.
    [[nodiscard]] virtual bool writeValue(const QString &section, const QString &key,
                                          const QString &text) = 0;

    // All or nothing: every key gets its text, or every key keeps its earlier
    // value (a history shift must never be half stored, not even on the disk).
    [[nodiscard]] virtual bool writeValues(const QString &section, const KeyTexts &keyTexts) = 0;

    // Called when values kept elsewhere become readable after start-up, as when
    // a store that was busy or missing at start-up opens later: whoever read
    // values at start-up reads them again. Values written meanwhile read back
    // as written.
    void setReloadHandler(std::function<void()> handler) { m_reloadHandler = std::move(handler); }

protected:
    void reloaded()
    {
        if (m_reloadHandler)
            m_reloadHandler();
    }

private:
    std::function<void()> m_reloadHandler;
};
