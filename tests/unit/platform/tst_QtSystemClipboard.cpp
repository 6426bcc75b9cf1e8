/*
 * Checks QtSystemClipboard::classify, which turns a QMimeData snapshot into a ClipboardRead
 * holding a status and text. Rows describe the clipboard contents as FORMAT=VALUE strings, which
 * the test slot turns into MIME data entries. Statuses are compared as ints.
 */
#include "QtSystemClipboard.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

using Status = ClipboardRead::Status;

class TestQtSystemClipboard : public QObject
{
    Q_OBJECT
private slots:
    // text/plain is read even when HTML sits beside it. NoText is expected when there is no
    // text/plain, when a password-manager hint says secret, or when file-copy or cut markers are
    // present. A uri-list made only of file URLs counts as files, but a single web link in it
    // makes the content text.
    void classify_data()
    {
        QTest::addColumn<QStringList>("formats"); // FORMAT=VALUE, "text" for text/plain
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const int text = int(Status::Text), none = int(Status::NoText);

        QTest::newRow("plain text")
            << QStringList{QStringLiteral("text/plain=abc")} << text << QStringLiteral("abc");
        // An empty text/plain that is present still gives Text, unlike having no text/plain at
        // all.
        QTest::newRow("empty text")
            << QStringList{QStringLiteral("text/plain=")} << text << QString();
        QTest::newRow("nothing") << QStringList{} << none << QString();
        QTest::newRow("picture only")
            << QStringList{QStringLiteral("image/png=PNG")} << none << QString();
        QTest::newRow("html with plain text")
            << QStringList{QStringLiteral("text/html=<b>x</b>"), QStringLiteral("text/plain=x")}
            << text << QStringLiteral("x");
        QTest::newRow("password manager secret")
            << QStringList{QStringLiteral("text/plain=hunter2"),
                           QStringLiteral("x-kde-passwordManagerHint=secret")}
            << none << QString();
        QTest::newRow("hint other than secret")
            << QStringList{QStringLiteral("text/plain=hello"),
                           QStringLiteral("x-kde-passwordManagerHint=other")}
            << text << QStringLiteral("hello");
        QTest::newRow("gnome file copy")
            << QStringList{QStringLiteral("text/plain=/home/a.txt"),
                           QStringLiteral("x-special/gnome-copied-files=copy\nfile:///home/a.txt")}
            << none << QString();
        QTest::newRow("kde cut files")
            << QStringList{QStringLiteral("text/plain=/home/a.txt"),
                           QStringLiteral("application/x-kde-cutselection=1")}
            << none << QString();
        QTest::newRow("local file urls")
            << QStringList{QStringLiteral("text/plain=/home/a.txt"),
                           QStringLiteral("text/uri-list=file:///home/a.txt\r\nfile:///b\r\n")}
            << none << QString();
        QTest::newRow("web link is text")
            << QStringList{QStringLiteral("text/plain=https://example.org/"),
                           QStringLiteral("text/uri-list=https://example.org/\r\n")}
            << text << QStringLiteral("https://example.org/");
        QTest::newRow("mixed urls are text")
            << QStringList{QStringLiteral("text/plain=two"),
                           QStringLiteral("text/uri-list=file:///a\r\nhttps://example.org/\r\n")}
            << text << QStringLiteral("two");
    }
    void classify()
    {
        QFETCH(QStringList, formats);
        QFETCH(int, status);
        QFETCH(QString, text);
        QMimeData data;
        for (const QString &f : formats) {
            // The split is at the first '=', so a value may contain '=' but a format name may not.
            const auto eq = f.indexOf(u'=');
            data.setData(f.left(eq), f.mid(eq + 1).toUtf8());
        }
        // classify is static, so neither a QtSystemClipboard object nor a real clipboard has to be
        // set up.
        const ClipboardRead read = QtSystemClipboard::classify(&data);
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.text, text);
    }

    // A null data pointer gives Failed, which stays distinct from NoText (an empty or withheld
    // clipboard).
    void missingDataIsAFailedRead()
    {
        QCOMPARE(QtSystemClipboard::classify(nullptr).status, Status::Failed);
    }
};

QTEST_GUILESS_MAIN(TestQtSystemClipboard)
#include "tst_QtSystemClipboard.moc"
