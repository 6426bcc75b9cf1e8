#pragma once

#include "SettingsStore.h"

#include <functional>
#include <memory>

// A store that opens the real one at its first read or write instead of when
// it is made. The program makes its store before the tray icon; opening the
// file (and starting its writer) then waits until start-up first asks for a
// value, which it does once the icon is on its way to the tray.
class DeferredSettingsStore : public SettingsStore
{
public:
    using Opener = std::function<std::unique_ptr<SettingsStore>()>;

    explicit DeferredSettingsStore(Opener open);
    ~DeferredSettingsStore() override;

    std::optional<QString> readValue(const QString &section, const QString &key,
                                     const QString &defaultValue) override;
    [[nodiscard]] bool writeValue(const QString &section, const QString &key,
                                  const QString &text) override;
    [[nodiscard]] bool writeValues(const QString &section, const KeyTexts &keyTexts) override;

    bool isOpen() const { return m_store != nullptr; }

private:
    SettingsStore &store();

    Opener m_open;
    std::unique_ptr<SettingsStore> m_store;
};
