/*
 * An in-memory SettingsStore that keys every value by "section/key" and records reads, single
 * writes and per-call batches, so tests can check what was stored and how it was grouped.
 * readValue logs the id before it checks the failure flags, so failed reads still show in reads.
 * writeValue goes through writeValues, so even a single write forms a one-entry batch. put and get
 * touch only values and leave the logs alone, for setting up and inspecting state.
 */
#pragma once

#include "SettingsStore.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

// In-memory store that records every write and can be told to fail.
class FakeSettingsStore : public SettingsStore
{
public:
    struct Write
    {
        QString section, key, text;
    };

    // Returns nullopt for an id in failReads or when failAllReads is set, otherwise the stored
    // text, or defaultValue when nothing is stored. For example, readValue("a", "b", "x") on an
    // empty store returns "x" and logs "a/b".
    std::optional<QString> readValue(const QString &section, const QString &key,
                                     const QString &defaultValue) override
    {
        const QString id = section + QLatin1Char('/') + key;
        reads.append(id);
        if (failReads.contains(id) || failAllReads)
            return std::nullopt;
        auto it = values.constFind(id);
        return it == values.constEnd() ? defaultValue : *it;
    }

    bool writeValue(const QString &section, const QString &key, const QString &text) override
    {
        return writeValues(section, {{key, text}});
    }

    // All or nothing, like the real store: one failing key stores none.
    bool writeValues(const QString &section, const KeyTexts &keyTexts) override
    {
        // Every key is checked before anything is stored, so a failure on the second key leaves
        // the first unstored and leaves writes, values and batches untouched.
        QStringList batch;
        for (const auto &[key, text] : keyTexts) {
            const QString id = section + QLatin1Char('/') + key;
            if (failWrites.contains(id) || failAllWrites)
                return false;
            batch.append(id);
        }
        for (const auto &[key, text] : keyTexts) {
            writes.append({section, key, text});
            values.insert(section + QLatin1Char('/') + key, text);
        }
        // An empty keyTexts still appends an empty batch and returns true.
        batches.append(batch);
        return true;
    }

    // Values stored elsewhere become readable: the reload handler runs.
    void reload() { reloaded(); }

    // Bypasses writes and batches, so setup never shows up in writtenKeys.
    void put(const QString &section, const QString &key, const QString &text)
    {
        values.insert(section + QLatin1Char('/') + key, text);
    }
    // nullopt tells a missing key apart from a stored empty text.
    std::optional<QString> get(const QString &section, const QString &key) const
    {
        auto it = values.constFind(section + QLatin1Char('/') + key);
        if (it == values.constEnd())
            return std::nullopt;
        return *it;
    }
    // Keeps write order and repeats a key each time it was written.
    QStringList writtenKeys() const
    {
        QStringList out;
        for (const auto &w : writes)
            out.append(w.section + QLatin1Char('/') + w.key);
        return out;
    }

    QHash<QString, QString> values; // "section/key" -> text
    QList<Write> writes;
    QList<QStringList> batches; // "section/key" of each successful call, in order
    QStringList reads;
    QSet<QString> failReads, failWrites; // "section/key"
    bool failAllReads = false;
    bool failAllWrites = false;
};
