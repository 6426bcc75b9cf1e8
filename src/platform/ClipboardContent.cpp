/*
 * Tests clipboard formats and data for what the history must not take as text: a hinted secret, a
 * file manager's copy, or a uri-list of local files only.
 */
#include "ClipboardContent.h"

#include <QUrl>

namespace ClipboardContent {

bool isSecret(const QByteArray &passwordHint)
{
    return passwordHint.trimmed() == "secret";
}

bool namesCopiedFiles(const QByteArrayList &formats)
{
    return formats.contains("x-special/gnome-copied-files") ||
           formats.contains("application/x-kde-cutselection");
}

bool listsOnlyLocalFiles(const QByteArray &uriList)
{
    int count = 0;
    for (const QByteArray &line : uriList.split('\n')) {
        const QByteArray url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#'))
            continue;
        ++count;
        if (!QUrl::fromEncoded(url).isLocalFile())
            return false;
    }
    // A list of only blanks and comments names no files.
    return count > 0;
}

} // namespace ClipboardContent
