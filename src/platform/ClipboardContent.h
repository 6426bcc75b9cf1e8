#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Which clipboard content the history may take as text. A password manager's
// secret must never be filed; files copied in a file manager would lose their
// meaning as plain text. Both readers of the clipboard decide by these rules.
namespace ClipboardContent {

inline const QByteArray passwordHintFormat = "x-kde-passwordManagerHint";
inline const QByteArray uriListFormat = "text/uri-list";

bool isSecret(const QByteArray &passwordHint);
// Formats that mark a file manager's copy or cut on their own.
bool namesCopiedFiles(const QByteArrayList &formats);
// A uri-list of local files only.
bool listsOnlyLocalFiles(const QByteArray &uriList);

} // namespace ClipboardContent
