#pragma once

#include <QString>
#include <optional>

// Per-user text values of the application "Quillet", addressed by section and
// key. A key never written reads as the caller's default; the empty text is a
// value of its own. Every write reaches the store at once.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored text, the default when the key was never written, or no value
    // when the store could not be read.
    virtual std::optional<QString> readValue(const QString &section, const QString &key,
                                             const QString &defaultValue) = 0;

    // False when the text could not be stored; the earlier value then stays.
    [[nodiscard]] virtual bool writeValue(const QString &section, const QString &key,
                                          const QString &text) = 0;
};
