#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// Turns a text read from the clipboard into a QString. A large text is decoded
// on a thread of its own, so the windows stay responsive while megabytes are
// converted; the answer comes back on the caller's thread.
namespace TextDecoder {

enum class Encoding
{
    Utf8,   // a leading U+FEFF belongs to the text and stays
    Latin1, // X11's STRING
};

// Above this size decoding leaves the caller's thread.
constexpr qsizetype backgroundBytes = 256 * 1024;

QString decode(const QByteArray &data, Encoding encoding);

// Calls done with the text: at once for a small text, otherwise from the event
// loop once a thread has decoded it. Nothing is called once context is gone.
void decode(const QByteArray &data, Encoding encoding, QObject *context,
            std::function<void(const QString &)> done);

} // namespace TextDecoder
