#pragma once

#include <QByteArrayView>
#include <QString>

// UTF-8 bytes back as the text they were made from. QString::fromUtf8 drops a
// leading U+FEFF, which belongs to the text.
QString textFromUtf8(QByteArrayView utf8);
