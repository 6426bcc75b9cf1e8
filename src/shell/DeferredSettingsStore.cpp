/*
 * Wraps an opener so that the real store is built on the first read or write. Every call goes
 * through store(), which opens the store once and forwards its reload notice to this object's
 * reloaded().
 */
#include "DeferredSettingsStore.h"

DeferredSettingsStore::DeferredSettingsStore(Opener open) : m_open(std::move(open))
{
}

DeferredSettingsStore::~DeferredSettingsStore()
{
    // The handler captures this, so it is cleared before the wrapped store can outlive the
    // wrapper; if nothing was ever read or written, there is nothing to clear.
    if (m_store)
        m_store->setReloadHandler({});
}

SettingsStore &DeferredSettingsStore::store()
{
    // The opener runs at most once; every later call reuses m_store.
    if (!m_store) {
        m_store = m_open();
        // Values the real store takes up later reach whoever listens here.
        m_store->setReloadHandler([this] { reloaded(); });
    }
    return *m_store;
}

std::optional<QString> DeferredSettingsStore::readValue(const QString &section, const QString &key,
                                                        const QString &defaultValue)
{
    return store().readValue(section, key, defaultValue);
}

bool DeferredSettingsStore::writeValue(const QString &section, const QString &key,
                                       const QString &text)
{
    return store().writeValue(section, key, text);
}

bool DeferredSettingsStore::writeValues(const QString &section, const KeyTexts &keyTexts)
{
    return store().writeValues(section, keyTexts);
}
