#include "OfferReading.h"

#include "ClipboardContent.h"

using ClipboardContent::passwordHintFormat;
using ClipboardContent::uriListFormat;

// Wayland programs name UTF-8 text by mime type; X11 programs reached through
// XWayland bring their target names along.
const QByteArrayList OfferReading::textTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                "text/plain", "TEXT", "STRING"};

OfferReading::OfferReading(const QByteArrayList &mimeTypes) : m_types(mimeTypes)
{
    if (m_types.contains(passwordHintFormat)) {
        m_next = passwordHintFormat;
        return;
    }
    chooseText();
}

void OfferReading::received(const QByteArray &data)
{
    const QByteArray type = m_next;
    m_next.clear();
    if (type == passwordHintFormat) {
        if (ClipboardContent::isSecret(data)) {
            finish(ClipboardRead::noText());
            return;
        }
        m_types.removeAll(passwordHintFormat);
        chooseText();
    } else if (type == uriListFormat) {
        if (ClipboardContent::listsOnlyLocalFiles(data)) {
            finish(ClipboardRead::noText());
            return;
        }
        m_types.removeAll(uriListFormat);
        chooseText();
    } else if (!type.isEmpty()) {
        finish(ClipboardRead::ofText(decode(type, data)));
    }
}

bool OfferReading::asksForText() const
{
    return textTypes.contains(m_next);
}

void OfferReading::decoded(const QString &text)
{
    finish(ClipboardRead::ofText(text));
}

TextDecoder::Encoding OfferReading::encoding(const QByteArray &type, const QByteArray &data)
{
    // On Wayland even the X11 names carry UTF-8 as a rule; bytes that are no
    // UTF-8 under them are X11's Latin-1 STRING.
    if ((type == "STRING" || type == "TEXT") && !QUtf8StringView(data).isValidUtf8())
        return TextDecoder::Encoding::Latin1;
    return TextDecoder::Encoding::Utf8;
}

QString OfferReading::decode(const QByteArray &type, const QByteArray &data)
{
    return TextDecoder::decode(data, encoding(type, data));
}

void OfferReading::chooseText()
{
    if (ClipboardContent::namesCopiedFiles(m_types)) {
        finish(ClipboardRead::noText());
        return;
    }
    if (m_types.contains(uriListFormat)) {
        m_next = uriListFormat;
        return;
    }
    for (const QByteArray &type : textTypes) {
        if (m_types.contains(type)) {
            m_next = type;
            return;
        }
    }
    finish(ClipboardRead::noText());
}

void OfferReading::finish(const ClipboardRead &read)
{
    m_next.clear();
    m_result = read;
}
