#include "E2eSession.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
const QString entries = QStringLiteral("Entries");
QString entry(int k)
{
    return QStringLiteral("Entry%1").arg(k);
}
} // namespace

// The clipboard history as a person meets it: texts copied in other programs.
class TestHistoryE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    // Copies a text in "another program" and waits until Quillet has filed it
    // and taken the clipboard over.
    void copyAndWaitFiled(const QByteArray &bytes)
    {
        QProcess *xclip = m_session->copyWithXclip(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(xclip->state() == QProcess::NotRunning, reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QString::fromUtf8(bytes)), reactionMs);
    }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
    }
    void cleanupTestCase() { m_session.reset(); }

    void init()
    {
        // Filing the first text also clears whatever the first polls made of
        // the empty clipboard.
        QProcess *first = m_session->startWithFirstTextFiled();
        QVERIFY(first);
        QVERIFY(m_session->holdsClipboard(first));
    }
    void cleanup() { m_session->killQuillet(); }

    void copiedTextIsFiledAndWrittenBack()
    {
        QProcess *xclip = m_session->copyWithXclip("alpha");
        // xclip quits when it loses the clipboard: Quillet wrote it back.
        QTRY_VERIFY_WITH_TIMEOUT(xclip->state() == QProcess::NotRunning, reactionMs);
        QVERIFY(m_session->quilletHoldsClipboard());
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>("alpha"));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QStringLiteral("alpha")), reactionMs);
        // Plain text only.
        QVERIFY(!m_session->clipboardTargets().contains(QStringLiteral("text/html")));
    }

    void sixCopiesKeepNewestFirst()
    {
        for (int i = 1; i <= 7; ++i)
            copyAndWaitFiled(QByteArray("text ") + QByteArray::number(i));
        for (int k = 0; k < 6; ++k)
            QCOMPARE(m_session->storedValue(entries, entry(k)),
                     std::optional<QString>(QStringLiteral("text %1").arg(7 - k)));
        // Copying a known text moves it to the front.
        copyAndWaitFiled("text 4");
        const QStringList expected = {QStringLiteral("text 4"), QStringLiteral("text 7"),
                                      QStringLiteral("text 6"), QStringLiteral("text 5"),
                                      QStringLiteral("text 3"), QStringLiteral("text 2")};
        for (int k = 0; k < 6; ++k)
            QCOMPARE(m_session->storedValue(entries, entry(k)), std::optional(expected.at(k)));
    }

    // Quillet held the clipboard when it ended, so nobody holds it now. The
    // next start puts the current entry back, and the first polls move
    // nothing: no entry is lost to the restart.
    void restartAfterExitKeepsHistoryAndClipboard()
    {
        for (int i = 1; i <= 6; ++i)
            copyAndWaitFiled(QByteArray("kept ") + QByteArray::number(i));
        QVERIFY(m_session->quilletHoldsClipboard());
        m_session->stopQuillet();
        const auto left = m_session->pasteWithXclip();
        QVERIFY(!left || left->isEmpty());

        QVERIFY(m_session->startQuillet());
        QTRY_COMPARE_WITH_TIMEOUT(m_session->pasteWithXclip(), std::optional<QByteArray>("kept 6"),
                                  reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->quilletHoldsClipboard(), reactionMs);
        // A copy after the restart shows what the first polls did to the rest.
        copyAndWaitFiled("after the restart");
        QCOMPARE(m_session->storedValue(entries, entry(0)),
                 std::optional<QString>(QStringLiteral("after the restart")));
        for (int k = 1; k < 6; ++k)
            QCOMPARE(m_session->storedValue(entries, entry(k)),
                     std::optional<QString>(QStringLiteral("kept %1").arg(7 - k)));
    }

    void historySurvivesRestartAndLeavesClipboardAlone()
    {
        for (int i = 1; i <= 6; ++i)
            copyAndWaitFiled(QByteArray("kept ") + QByteArray::number(i));
        m_session->stopQuillet();

        // Another program now holds the current entry's text.
        QProcess *owner = m_session->offer(QStringLiteral("kept 6"), {});
        QVERIFY(m_session->startQuillet());
        // Once Quillet has acted on what it read, the other program still
        // owns the clipboard, and nothing moved.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesSettled() > 0, reactionMs);
        QVERIFY(m_session->timesAsked(owner, "TARGETS") > 0);
        QVERIFY(m_session->holdsClipboard(owner));
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>("kept 6"));
        for (int k = 0; k < 6; ++k)
            QCOMPARE(m_session->storedValue(entries, entry(k)),
                     std::optional<QString>(QStringLiteral("kept %1").arg(6 - k)));
    }

    void unchangedClipboardIsReadOnce()
    {
        m_session->stopQuillet();
        // Another program holds the current entry's text, which the restarted
        // program leaves with it.
        QProcess *owner = m_session->offer(QStringLiteral("first"), {});
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesSettled() > 0, reactionMs);
        QVERIFY(m_session->holdsClipboard(owner));
        QCOMPARE(m_session->timesAsked(owner, "TARGETS"), 1);
        QCOMPARE(m_session->timesAsked(owner, "UTF8_STRING"), 1);
        // Many poll intervals later it has not been asked again.
        QTest::qWait(2000);
        QCOMPARE(m_session->timesAsked(owner, "TARGETS"), 1);
        QCOMPARE(m_session->timesAsked(owner, "UTF8_STRING"), 1);
        QCOMPARE(m_session->timesSettled(), 1);
        // The next copy wakes it at once.
        copyAndWaitFiled("after the quiet");
        QCOMPARE(m_session->storedValue(entries, entry(1)),
                 std::optional<QString>(QStringLiteral("first")));
    }

    void pictureLeavesCurrentEmptyAndStaysOnClipboard()
    {
        copyAndWaitFiled("before the picture");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        QProcess *xclip = m_session->copyWithXclip(png, QStringLiteral("image/png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QString()), reactionMs);
        QCOMPARE(m_session->storedValue(entries, entry(1)),
                 std::optional<QString>(QStringLiteral("before the picture")));
        // A write-back would have happened before the entry was stored.
        QVERIFY(m_session->holdsClipboard(xclip));
        QCOMPARE(m_session->pasteWithXclip(QStringLiteral("image/png")),
                 std::optional<QByteArray>(png));
    }

    void lineBreaksAndLettersComeBackByteForByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CRLF") << QByteArray("first\r\nsecond\r\n");
        QTest::newRow("lone CR and tab") << QByteArray("a\rb\tc");
        QTest::newRow("non-ASCII") << QByteArray("Grüße, €, 日本語, \xF0\x9F\x98\x80");
        QTest::newRow("line separator") << QByteArray("x\xE2\x80\xA8y");
    }
    void lineBreaksAndLettersComeBackByteForByte()
    {
        QFETCH(QByteArray, bytes);
        QProcess *xclip = m_session->copyWithXclip(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(xclip->state() == QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>(bytes));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QString::fromUtf8(bytes)), reactionMs);
    }

    void frozenOwnerIsNoEmptyClipboard()
    {
        copyAndWaitFiled("before the freeze");
        copyAndWaitFiled("still current");
        QProcess *frozen =
            m_session->offer(QStringLiteral("never served"), {QStringLiteral("--hang")});
        // Quillet asks again only once its first read has timed out: an owner
        // that does not answer must not look like an emptied clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesAsked(frozen, "TARGETS") >= 2, reactionMs);
        QVERIFY(m_session->holdsClipboard(frozen));
        QCOMPARE(m_session->storedValue(entries, entry(0)),
                 std::optional<QString>(QStringLiteral("still current")));
        QCOMPARE(m_session->storedValue(entries, entry(1)),
                 std::optional<QString>(QStringLiteral("before the freeze")));
        // A text copied afterwards is filed as usual, though the frozen owner
        // has never answered the last request.
        copyAndWaitFiled("after the freeze");
        QCOMPARE(m_session->storedValue(entries, entry(1)),
                 std::optional<QString>(QStringLiteral("still current")));
    }

    void largeTextArrivesInPartsWhole()
    {
        // Over X, a text this size travels in parts (INCR).
        QByteArray big;
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
            big += "line " + QByteArray::number(i) + " \xE2\x9C\x93\r\n";
        copyAndWaitFiled(big);
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>(big));
    }

    void contentThatIsNoText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("password manager secret")
            << QStringLiteral("hunter2-secret")
            << QStringList{QStringLiteral("x-kde-passwordManagerHint=secret")};
        QTest::newRow("files copied in a file manager")
            << QStringLiteral("/home/hunter2/report.odt")
            << QStringList{QStringLiteral(
                   "x-special/gnome-copied-files=copy\nfile:///home/hunter2/report.odt")};
        QTest::newRow("a list of local files")
            << QStringLiteral("/home/hunter2/a.txt")
            << QStringList{QStringLiteral("text/uri-list=file:///home/hunter2/a.txt\r\n")};
    }
    void contentThatIsNoText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, formats);
        copyAndWaitFiled("ordinary");
        const int settled = m_session->timesSettled();
        QProcess *owner = m_session->offer(text, formats);
        // Treated like a clipboard without text: the current entry moves down.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QString()), reactionMs);
        QCOMPARE(m_session->storedValue(entries, entry(1)),
                 std::optional<QString>(QStringLiteral("ordinary")));
        // Never written back, not when it is filed and not once the program
        // has settled on it.
        QVERIFY(m_session->holdsClipboard(owner));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesSettled() > settled, reactionMs);
        QVERIFY(m_session->holdsClipboard(owner));
        for (const QString &value : m_session->allStoredValues())
            QVERIFY(!value.contains(QStringLiteral("hunter2")));
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>(text.toUtf8()));
    }

    void webLinkIsText()
    {
        QProcess *owner =
            m_session->offer(QStringLiteral("https://example.org/"),
                             {QStringLiteral("text/uri-list=https://example.org/\r\n")});
        QTRY_COMPARE_WITH_TIMEOUT(m_session->storedValue(entries, entry(0)),
                                  std::optional<QString>(QStringLiteral("https://example.org/")),
                                  reactionMs);
        // Written back, so its owner loses the clipboard.
        QTRY_COMPARE_WITH_TIMEOUT(owner->state(), QProcess::NotRunning, reactionMs);
        QVERIFY(m_session->quilletHoldsClipboard());
    }
};

QTEST_GUILESS_MAIN(TestHistoryE2e)
#include "tst_HistoryE2e.moc"
