/*
 * Checks OfferReading, which reads a clipboard offer one step at a time. Given the offered types,
 * next() names one type to fetch, received() takes that type's bytes, and this repeats until
 * isDone(), when result() holds a ClipboardRead. The tests feed it from a table and check both
 * which types were asked for, in order, and the final status and text. decode() is checked
 * separately for how each type's bytes become text.
 */
#include "OfferReading.h"

#include <QTest>

using Status = ClipboardRead::Status;

class TestOfferReading : public QObject
{
    Q_OBJECT
private slots:
    // Exactly one text type is asked for: the most preferred one present. charset=utf-8 comes
    // before UTF8_STRING, which comes before text/plain, and TEXT comes before STRING. A
    // password-manager hint or a uri-list is asked for before any text, and a secret hint ends the
    // read without asking for anything else. File-copy or cut markers, pictures and HTML alone
    // decide the result with nothing asked.
    void reads_data()
    {
        // TYPE=VALUE: the types offered, each with what its owner sends.
        QTest::addColumn<QStringList>("offer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const int text = int(Status::Text), none = int(Status::NoText);
        const QString utf8 = QStringLiteral("text/plain;charset=utf-8");

        QTest::newRow("wl-copy's types")
            << QStringList{QStringLiteral("text/plain=a"), utf8 + QStringLiteral("=ü"),
                           QStringLiteral("TEXT=a"), QStringLiteral("STRING=a"),
                           QStringLiteral("UTF8_STRING=a")}
            << QStringList{utf8} << text << QStringLiteral("ü");
        QTest::newRow("UTF8_STRING before text/plain")
            << QStringList{QStringLiteral("text/plain=p"), QStringLiteral("UTF8_STRING=u")}
            << QStringList{QStringLiteral("UTF8_STRING")} << text << QStringLiteral("u");
        QTest::newRow("text/plain alone")
            << QStringList{QStringLiteral("text/plain=€")}
            << QStringList{QStringLiteral("text/plain")} << text << QStringLiteral("€");
        QTest::newRow("TEXT before STRING")
            << QStringList{QStringLiteral("STRING=s"), QStringLiteral("TEXT=t")}
            << QStringList{QStringLiteral("TEXT")} << text << QStringLiteral("t");
        // Empty bytes for the text type still give Text.
        QTest::newRow("empty text")
            << QStringList{utf8 + u'='} << QStringList{utf8} << text << QString();
        QTest::newRow("crlf kept") << QStringList{utf8 + QStringLiteral("=a\r\nb\r")}
                                   << QStringList{utf8} << text << QStringLiteral("a\r\nb\r");
        QTest::newRow("no types") << QStringList{} << QStringList{} << none << QString();
        QTest::newRow("picture") << QStringList{QStringLiteral("image/png=PNG")} << QStringList{}
                                 << none << QString();
        QTest::newRow("html only") << QStringList{QStringLiteral("text/html=<b>x</b>")}
                                   << QStringList{} << none << QString();
        QTest::newRow("secret") << QStringList{utf8 + QStringLiteral("=hunter2"),
                                               QStringLiteral("x-kde-passwordManagerHint=secret")}
                                << QStringList{QStringLiteral("x-kde-passwordManagerHint")} << none
                                << QString();
        // A trailing newline after secret still counts as secret.
        QTest::newRow("secret with a line break")
            << QStringList{utf8 + QStringLiteral("=hunter2"),
                           QStringLiteral("x-kde-passwordManagerHint=secret\n")}
            << QStringList{QStringLiteral("x-kde-passwordManagerHint")} << none << QString();
        QTest::newRow("hint other than secret")
            << QStringList{utf8 + QStringLiteral("=hello"),
                           QStringLiteral("x-kde-passwordManagerHint=other")}
            << QStringList{QStringLiteral("x-kde-passwordManagerHint"), utf8} << text
            << QStringLiteral("hello");
        QTest::newRow("gnome file copy")
            << QStringList{utf8 + QStringLiteral("=/home/a.txt"),
                           QStringLiteral("x-special/gnome-copied-files=copy\nfile:///home/a.txt")}
            << QStringList{} << none << QString();
        QTest::newRow("kde cut") << QStringList{utf8 + QStringLiteral("=/home/a.txt"),
                                                QStringLiteral("application/x-kde-cutselection=1")}
                                 << QStringList{} << none << QString();
        QTest::newRow("local files")
            << QStringList{utf8 + QStringLiteral("=/home/a.txt"),
                           QStringLiteral("text/uri-list=file:///home/a.txt\r\n")}
            << QStringList{QStringLiteral("text/uri-list")} << none << QString();
        QTest::newRow("web links are text")
            << QStringList{utf8 + QStringLiteral("=https://example.org/"),
                           QStringLiteral("text/uri-list=https://example.org/\r\n")}
            << QStringList{QStringLiteral("text/uri-list"), utf8} << text
            << QStringLiteral("https://example.org/");
        QTest::newRow("secret hint decides before files")
            << QStringList{utf8 + QStringLiteral("=x"),
                           QStringLiteral("x-kde-passwordManagerHint=secret"),
                           QStringLiteral("text/uri-list=https://example.org/")}
            << QStringList{QStringLiteral("x-kde-passwordManagerHint")} << none << QString();
    }

    void reads()
    {
        QFETCH(QStringList, offer);
        QFETCH(QStringList, asked);
        QFETCH(int, status);
        QFETCH(QString, text);
        QByteArrayList types;
        QHash<QByteArray, QByteArray> values;
        for (const QString &typeValue : std::as_const(offer)) {
            // A mime type's parameters hold a '=' of their own.
            qsizetype eq = typeValue.indexOf(u'=');
            // When the part before the first '=' contains ';', that '=' belongs to a parameter, so
            // the split moves on to the next '='. For example, 'text/plain;charset=utf-8=ü' gives
            // 'text/plain;charset=utf-8' and 'ü'.
            if (typeValue.left(eq).contains(u';'))
                eq = typeValue.indexOf(u'=', eq + 1);
            types << typeValue.left(eq).toUtf8();
            values.insert(typeValue.left(eq).toUtf8(), typeValue.mid(eq + 1).toUtf8());
        }
        OfferReading reading(types);
        QStringList askedNow;
        // The loop drives the reader the way a data source would: ask, hand back that type's
        // bytes, repeat. The cap of 10 rounds stops a reader that never reports done.
        while (!reading.isDone() && askedNow.size() < 10) {
            // next() is called twice per round, so it must keep naming the same type until
            // received() is called.
            askedNow << QString::fromUtf8(reading.next());
            // A type that was never offered gets empty bytes from values.value.
            reading.received(values.value(reading.next()));
        }
        QCOMPARE(askedNow, asked);
        QCOMPARE(int(reading.result().status), status);
        QCOMPARE(reading.result().text, text);
    }

    // The rows expect STRING and TEXT to give the right text both for UTF-8 bytes and for bytes
    // that are not valid UTF-8. A leading U+FEFF and an embedded NUL are kept.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QByteArray utf8 = QStringLiteral("ä€😀").toUtf8();
        QTest::newRow("utf-8") << QByteArray("text/plain;charset=utf-8") << utf8
                               << QStringLiteral("ä€😀");
        QTest::newRow("STRING in utf-8") << QByteArray("STRING") << utf8 << QStringLiteral("ä€😀");
        QTest::newRow("STRING in latin-1")
            << QByteArray("STRING") << QByteArray("caf\xe9") << QStringLiteral("café");
        QTest::newRow("TEXT in latin-1")
            << QByteArray("TEXT") << QByteArray("\xfc") << QStringLiteral("ü");
        QTest::newRow("bom stays") << QByteArray("UTF8_STRING") << QByteArray("\xef\xbb\xbfx")
                                   << QStringLiteral("\ufeffx");
        // Passing the length 3 keeps the NUL in both the bytes and the expected text instead of
        // ending them there.
        QTest::newRow("nul stays")
            << QByteArray("text/plain") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
    }

    void decode()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(OfferReading::decode(type, bytes), text);
    }
};

// No application object is created, so OfferReading runs without an event loop.
QTEST_APPLESS_MAIN(TestOfferReading)
#include "tst_OfferReading.moc"
