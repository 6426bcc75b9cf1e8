/*
 * Checks a Weston session, whose compositor lacks the data-control protocol: the program must say
 * so, fall back to XWayland, and still file a copy made with xclip. There is a single test, so the
 * one session is built in initTestCase and reset at the start of that test.
 */
#include "WaylandSession.h"

#include <QTest>
#include <memory>

// A Wayland session whose compositor offers no data control (weston, as
// GNOME): the program says so and reads the clipboard through XWayland.
class TestWaylandFallbackE2e : public QObject
{
    Q_OBJECT
    std::unique_ptr<WaylandSession> m_session;

private slots:
    void initTestCase()
    {
        const QStringList missing =
            WaylandSession::missingTools(WaylandSession::Compositor::Weston);
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(u' ')));
        m_session = std::make_unique<WaylandSession>(WaylandSession::Compositor::Weston);
        QVERIFY2(m_session->isUp(), m_session->compositorLog().constData());
    }

    void cleanupTestCase() { m_session.reset(); }

    // The explanation must appear exactly once: "data-control" is counted over the whole log, so a
    // message repeated at each poll fails the count.
    void readsThroughXWaylandAndSaysWhy()
    {
        QVERIFY(m_session->reset());
        QVERIFY(m_session->startQuillet());
        const QByteArray log = m_session->quilletLog();
        QVERIFY2(log.contains("the Wayland compositor offers no data-control protocol") &&
                     log.contains("reading the clipboard through XWayland"),
                 log.constData());
        // Said once, not at every poll.
        QCOMPARE(log.count("data-control"), 1);
        m_session->copyWithXclip("through x11");
        QTRY_COMPARE_WITH_TIMEOUT(
            m_session->storedValue(QStringLiteral("Entries"), QStringLiteral("Entry0")),
            std::optional<QString>(QStringLiteral("through x11")), WaylandSession::reactionMs);
    }
};

QTEST_GUILESS_MAIN(TestWaylandFallbackE2e)
#include "tst_WaylandFallbackE2e.moc"
