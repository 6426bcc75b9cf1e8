/*
 * Section and key names shared by every reader and writer of the settings, with numbered keys
 * built from a slot number so each slot has its own key.
 */
#pragma once

#include <QString>

// Every section and key the program reads or writes. Nothing else is stored.
namespace PersistedValues {

inline const QString intern = QStringLiteral("Intern");
inline const QString left = QStringLiteral("Left");
inline const QString top = QStringLiteral("Top");

inline const QString entries = QStringLiteral("Entries");
// Slot 3 gives "Entry3"; the number is plain decimal with no padding, so slot 10 gives "Entry10".
inline QString entryKey(int slot)
{
    return QStringLiteral("Entry%1").arg(slot);
}

inline const QString permEntries = QStringLiteral("PermEntries");
// Built the same way as entryKey, so slot 3 gives "PermEntry3".
inline QString permEntryKey(int slot)
{
    return QStringLiteral("PermEntry%1").arg(slot);
}

inline const QString messageEntries = QStringLiteral("MessageEntries");
inline const QString messageEntry = QStringLiteral("MessageEntry");

inline const QString calcEntries = QStringLiteral("CalcEntries");
inline const QString memory = QStringLiteral("M1");

} // namespace PersistedValues
