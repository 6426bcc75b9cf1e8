#pragma once

#include "SystemClipboard.h"
#include "TextDecoder.h"

#include <QByteArray>
#include <QByteArrayList>

// What one read of a Wayland selection asks for, step by step, and what it
// finds: the same rules as on X11. A secret from a password manager and files
// copied in a file manager count as no text; a picture or other content
// without a text type is no text. Knows nothing of the connection, so each
// rule is tested on its own.
class OfferReading
{
public:
    // The text types, the preferred first.
    static const QByteArrayList textTypes;

    explicit OfferReading(const QByteArrayList &mimeTypes);

    // The type to receive next; empty once the result is known.
    QByteArray next() const { return m_next; }
    // The bytes received for next().
    void received(const QByteArray &data);
    bool isDone() const { return m_next.isEmpty(); }
    ClipboardRead result() const { return m_result; }

    // Whether next() is the text itself; its bytes may then be decoded
    // elsewhere and handed to decoded() instead of received().
    bool asksForText() const;
    void decoded(const QString &text);

    static TextDecoder::Encoding encoding(const QByteArray &type, const QByteArray &data);
    // The text of the bytes of a text type.
    static QString decode(const QByteArray &type, const QByteArray &data);

private:
    void chooseText();
    void finish(const ClipboardRead &read);

    QByteArrayList m_types;
    QByteArray m_next;
    ClipboardRead m_result = ClipboardRead::noText();
};
