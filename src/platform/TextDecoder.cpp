/*
 * Decodes clipboard bytes as Latin-1 or UTF-8, directly for inputs under backgroundBytes and
 * otherwise on a QThread made for the call, whose finished signal hands the text back.
 */
#include "TextDecoder.h"

#include <QStringDecoder>
#include <QThread>
#include <memory>

namespace TextDecoder {

QString decode(const QByteArray &data, Encoding encoding)
{
    if (encoding == Encoding::Latin1)
        return QString::fromLatin1(data);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(data);
}

void decode(const QByteArray &data, Encoding encoding, QObject *context,
            std::function<void(const QString &)> done)
{
    if (data.size() < backgroundBytes) {
        done(decode(data, encoding));
        return;
    }
    // The decoded text lives in a shared string held by both the thread's function and the
    // finished handler, so it outlives whichever ends first; the handler moves it out rather than
    // copying it.
    auto text = std::make_shared<QString>();
    QThread *thread = QThread::create([data, encoding, text] { *text = decode(data, encoding); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, context,
                     [text, done = std::move(done)] { done(std::exchange(*text, QString())); });
    thread->start();
}

} // namespace TextDecoder
