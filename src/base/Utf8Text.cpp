/*
 * Decodes UTF-8 bytes statelessly, keeping a leading byte-order mark as U+FEFF text; empty input
 * gives an empty string.
 */
#include "Utf8Text.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

QString textFromUtf8(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return u""_s;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder.decode(utf8);
}
