/*
 * Drives the program on a WaylandSession whose required tools are checked as sway's, and checks
 * both the stored history and what the Wayland selection holds afterwards. Each test first has the
 * session start the program with "first" filed. It then copies with wl-copy or the session's own
 * offering client, reads entries back by key, and pastes with wl-paste. A new copy moves every
 * older entry down one key, so Entry0 is the newest and "first" is expected in Entry1 after one
 * more copy. Writing back is seen from outside: the copying process ends once the program takes
 * the selection, and keeps running while it does not.
 */
#include "WaylandSession.h"

#include <QTemporaryFile>
#include <QTest>
#include <memory>

namespace QTest {
// Lets QCOMPARE print optional text on a mismatch: the held string, or "nothing" for an empty
// optional, so a missing entry reads differently from an empty one. The text is allocated with
// qstrdup, which QTest frees after printing.
template <> inline char *toString(const std::optional<QString> &value)
{
    return value ? toString(*value) : qstrdup("nothing");
}
// The same for raw bytes, since wl-paste results are compared as optional QByteArray.
template <> inline char *toString(const std::optional<QByteArray> &value)
{
    return value ? toString(*value) : qstrdup("nothing");
}
} // namespace QTest

namespace {

constexpr int reactionMs = WaylandSession::reactionMs;

// Wraps a UTF-8 literal in an engaged optional so expected entries compare directly with entry();
// text("") stands for an entry stored empty, not a missing one.
std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The history on a Wayland session whose compositor offers data control:
// copies made in Wayland programs are read there directly, with no window
// and no focus, and written back with the program's own source.
class TestWaylandClipboardE2e : public QObject
{
    Q_OBJECT
    std::unique_ptr<WaylandSession> m_session;

    // Reads the stored value under Entries/Entry<k>; in every test below k 0 is the newest entry.
    std::optional<QString> entry(int k)
    {
        return m_session->storedValue(QStringLiteral("Entries"), QStringLiteral("Entry%1").arg(k));
    }

private slots:
    // Skips the whole class, before any session is built, when a tool is missing; if the
    // compositor does not come up, its log is the failure message.
    void initTestCase()
    {
        const QStringList missing = WaylandSession::missingTools(WaylandSession::Compositor::Sway);
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(u' ')));
        m_session = std::make_unique<WaylandSession>();
        QVERIFY2(m_session->isUp(), m_session->compositorLog().constData());
    }

    void cleanupTestCase() { m_session.reset(); }

    // At start the program must log that it reads through the data-control protocol; on failure
    // the whole log is shown.
    void saysWhichClipboardItUses()
    {
        QVERIFY(m_session->startWithFirstTextFiled());
        QVERIFY2(m_session->quilletLog().contains("reading the clipboard through the Wayland "
                                                  "compositor (zwlr_data_control_manager_v1)"),
                 m_session->quilletLog().constData());
    }

    // Rows cover CR LF with non-ASCII text, a lone CR with a tab, and a large text. The large one
    // grows line by line, each line numbered by the size so far, until it reaches 10 * 1024 * 1024
    // bytes, so it ends a little past that; reserving first avoids repeated reallocation.
    void copiedTextIsFiledAndWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QByteArray("hello wayland");
        QTest::newRow("crlf and non-ascii")
            << QStringLiteral("zeile 1\r\nü € 😀\r\n\r\nend ").toUtf8();
        QTest::newRow("lone cr and tab") << QByteArray("a\rb\tc\n");
        QByteArray large;
        large.reserve(10 * 1024 * 1024);
        while (large.size() < 10 * 1024 * 1024)
            large += QStringLiteral("line %1 of a large text, ä\n").arg(large.size()).toUtf8();
        QTest::newRow("10 MB") << large;
    }

    // Each row's bytes must survive both ways: decoded as UTF-8 into Entry0, and byte for byte
    // through wl-paste once the program has taken the selection from wl-copy and offers
    // text/plain;charset=utf-8.
    void copiedTextIsFiledAndWrittenBack()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(m_session->startWithFirstTextFiled());
        QProcess *copy = m_session->wlCopy(bytes);
        const std::optional<QString> filed(QString::fromUtf8(bytes));
        QTRY_COMPARE_WITH_TIMEOUT(entry(0), filed, reactionMs);
        QCOMPARE(entry(1), text("first"));
        // Written back: the program took the selection, so wl-copy ended, and
        // a paste gives the same bytes from the program's own source.
        QTRY_COMPARE_WITH_TIMEOUT(copy->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->wlPaste(), std::optional(bytes));
        QVERIFY(m_session->offeredTypes().contains(QStringLiteral("text/plain;charset=utf-8")));
    }

    void largeTextFromAnOwnerThatWritesBlocking()
    {
        // Unlike wl-copy, the test client writes each request in one blocking
        // loop and stops at the first short write.
        QVERIFY(m_session->startWithFirstTextFiled());
        // The roughly 3 MiB text reaches the test client through a temporary file named after "=@"
        // in the offer. Flushing before the offer makes the whole text readable from the file when
        // the client starts.
        QTemporaryFile file;
        QVERIFY(file.open());
        QByteArray large;
        while (large.size() < 3 * 1024 * 1024)
            large += QStringLiteral("%1 ✓\r\n").arg(large.size()).toUtf8();
        file.write(large);
        file.flush();
        m_session->offer({QStringLiteral("text/plain;charset=utf-8=@") + file.fileName()});
        const std::optional<QString> filed(QString::fromUtf8(large));
        // Both sides must hold the whole text: the program has to read all of it from the blocking
        // writer, then serve all of it back to wl-paste.
        QTRY_COMPARE_WITH_TIMEOUT(entry(0), filed, reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->wlPaste(), std::optional(large), reactionMs);
    }

    // A "secret" password-manager hint must keep the text out of the history; any other hint value
    // lets it be filed as usual.
    void passwordManagerHint_data()
    {
        QTest::addColumn<QByteArray>("hint");
        QTest::addColumn<bool>("filed");
        QTest::newRow("secret") << QByteArray("secret") << false;
        QTest::newRow("other hint") << QByteArray("other") << true;
    }

    void passwordManagerHint()
    {
        QFETCH(QByteArray, hint);
        QFETCH(bool, filed);
        QVERIFY(m_session->startWithFirstTextFiled());
        QProcess *offer = m_session->offer(
            {QStringLiteral("text/plain;charset=utf-8=hunter2"),
             QStringLiteral("x-kde-passwordManagerHint=") + QString::fromLatin1(hint)});
        // Either way "first" moves down: the hint made no text, or hunter2 came.
        QTRY_COMPARE_WITH_TIMEOUT(entry(1), text("first"), reactionMs);
        // Filed: the text becomes Entry0 and the program takes the selection, so the offering
        // client ends.
        if (filed) {
            QTRY_COMPARE_WITH_TIMEOUT(entry(0), text("hunter2"), reactionMs);
            QTRY_COMPARE_WITH_TIMEOUT(offer->state(), QProcess::NotRunning, reactionMs);
            return;
        }
        // Not filed: an empty entry takes the top place instead. The program asked for the hint
        // type alone, and the owner keeps the selection, so a paste still gets the text from it.
        QCOMPARE(entry(0), text(""));
        // The text itself was never asked for, stored, or taken over.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->askedTypes(offer),
                                  QByteArrayList{"x-kde-passwordManagerHint"}, reactionMs);
        QVERIFY(!m_session->allStoredValues().join(u'\n').contains(QStringLiteral("hunter2")));
        QCOMPARE(offer->state(), QProcess::Running);
        QCOMPARE(m_session->wlPaste(), std::optional(QByteArray("hunter2")));
    }

    // A copy whose owner never sends its data must hold back neither later copies nor later reads.
    void frozenOwnerDoesNotStallTheHistory()
    {
        QVERIFY(m_session->startWithFirstTextFiled());
        QProcess *frozen = m_session->offer(
            {QStringLiteral("--hang"), QStringLiteral("text/plain;charset=utf-8=never sent")});
        // A non-empty askedTypes shows the program has sent its request to the hung owner and is
        // waiting on it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->askedTypes(frozen).isEmpty(), reactionMs);
        // The read that waits on it is given up for the next copy, which is
        // filed and written back as usual.
        QVERIFY(m_session->settleSelection("after the frozen one"));
        QCOMPARE(entry(1), text("first"));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->wlPaste(),
                                  std::optional(QByteArray("after the frozen one")), reactionMs);
        // Nor does it stop the program reading it again a while later.
        QProcess *again = m_session->offer(
            {QStringLiteral("--hang"), QStringLiteral("text/plain;charset=utf-8=never sent")});
        // Waits until the second hung owner has been asked at least twice, while Entry0 keeps the
        // last text that did arrive.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->askedTypes(again).size() >= 2, reactionMs);
        QCOMPARE(entry(0), text("after the frozen one"));
    }

    // An image-only copy files no text: an empty Entry0 pushes "first" down, and wl-copy keeps the
    // selection, offering only image/png and pasting the same bytes.
    void pictureStaysUntouched()
    {
        QVERIFY(m_session->startWithFirstTextFiled());
        const QByteArray png = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
            "1f15c4890000000d49444154789c63f8ffff3f0005fe02fe0dcc44d00000000049454e44ae426082");
        QProcess *copy =
            m_session->wlCopy(png, {QStringLiteral("--type"), QStringLiteral("image/png")});
        QTRY_COMPARE_WITH_TIMEOUT(entry(1), text("first"), reactionMs);
        QCOMPARE(entry(0), text(""));
        QCOMPARE(copy->state(), QProcess::Running);
        QCOMPARE(m_session->offeredTypes(), QStringList{QStringLiteral("image/png")});
        QCOMPARE(m_session->wlPaste(QStringLiteral("image/png")), std::optional(png));
    }

    // Clicks "Insert" on the second row (Entry1, "older"): that text must reach the selection and
    // move to the top, with "newer" and "first" each moving down one.
    void insertPutsAnOlderEntryOnTheClipboard()
    {
        QVERIFY(m_session->startWithFirstTextFiled());
        QVERIFY(m_session->settleSelection("older"));
        QVERIFY(m_session->settleSelection("newer"));
        // A second start shows the running program's window.
        m_session->runAsUser(QStringLiteral(QUILLET_BINARY), {QStringLiteral("--show")});
        std::optional<QRect> window;
        // Assigned inside the retry, so the rect clicked is the last one found.
        QTRY_VERIFY_WITH_TIMEOUT((window = m_session->shownMainWindow()).has_value(), reactionMs);
        // "Insert" beside entry 1, below the brand header and the tabs.
        m_session->click(window->topLeft() + QPoint(30, 155));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->wlPaste(), std::optional(QByteArray("older")),
                                  reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(entry(0), text("older"), reactionMs);
        QCOMPARE(entry(1), text("newer"));
        QCOMPARE(entry(2), text("first"));
    }

    // Entries filed before a stop are read back after the restart, and the next copy lands on top
    // of them in their old order.
    void historySurvivesRestart()
    {
        QVERIFY(m_session->startWithFirstTextFiled());
        QVERIFY(m_session->settleSelection("one"));
        QVERIFY(m_session->settleSelection("two"));
        m_session->stopQuillet();
        QVERIFY(m_session->startQuillet());
        QVERIFY(m_session->settleSelection("three"));
        QCOMPARE(entry(1), text("two"));
        QCOMPARE(entry(2), text("one"));
        QCOMPARE(entry(3), text("first"));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->wlPaste(), std::optional(QByteArray("three")),
                                  reactionMs);
    }
};

QTEST_GUILESS_MAIN(TestWaylandClipboardE2e)
#include "tst_WaylandClipboardE2e.moc"
