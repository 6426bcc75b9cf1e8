/*
 * Checks that the program runs once per user and display. A later start hands its command line to
 * the instance already running and exits with 0, simultaneous starts leave one process, and a
 * start after a kill -9 works despite what was left behind. Processes are found by scanning /proc
 * rather than trusting the session's own handle. That way instances started by runQuillet, by the
 * test's own QProcess objects or by a handover are counted too. cleanup kills every instance found
 * and waits until none remains, so no test inherits a running one.
 */
#include "E2eSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
} // namespace

// One instance per user and display, and the command line that reaches it.
class TestInstanceE2e : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eSession> m_session;

    // Quillet's processes in this session's display, whoever started them.
    QList<qint64> quilletsHere()
    {
        QList<qint64> pids;
        // Canonical paths, so that a symlinked build path still equals the resolved
        // /proc/<pid>/exe target.
        const QString binary = QFileInfo(QStringLiteral(QUILLET_BINARY)).canonicalFilePath();
        // Entries in environ are NUL-separated. Matching a whole entry keeps "DISPLAY=:1" from
        // matching "DISPLAY=:10".
        const QByteArray display = "DISPLAY=" + m_session->display().toUtf8();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            // Skips non-numeric entries of /proc such as self or sys.
            if (!isPid)
                continue;
            const QString proc = QStringLiteral("/proc/") + entry;
            // A process whose exe link cannot be resolved, such as another user's or one that has
            // ended, yields a path that does not match.
            if (QFileInfo(proc + QStringLiteral("/exe")).canonicalFilePath() != binary)
                continue;
            QFile environment(proc + QStringLiteral("/environ"));
            // If environ cannot be opened, the process is left out.
            if (environment.open(QIODevice::ReadOnly) &&
                environment.readAll().split('\0').contains(display))
                pids.append(pid);
        }
        return pids;
    }
    bool mainWindowShown() { return m_session->isShown(m_session->mainWindow()); }
    int runQuillet(const QStringList &args, QByteArray *output = nullptr)
    {
        int exitCode = -1;
        const QByteArray out = m_session->run(QStringLiteral(QUILLET_BINARY), args, &exitCode);
        // The output is handed back only when the caller asks for it. The exit code is always
        // returned.
        if (output)
            *output = out;
        return exitCode;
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
        // Each test starts from a reset session and a fresh profile.
        QVERIFY(m_session->reset());
        m_session->newProfile();
    }
    void cleanup()
    {
        m_session->killQuillet();
        // kill -9 also reaches instances the session did not start. The wait then makes sure they
        // are really gone before the next test.
        for (const qint64 pid : quilletsHere())
            QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(pid)});
        QTRY_VERIFY_WITH_TIMEOUT(quilletsHere().isEmpty(), reactionMs);
    }

    void secondStartShowsTheFirstWindow_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("plain start") << QStringList{};
        QTest::newRow("--show") << QStringList{QStringLiteral("--show")};
    }
    void secondStartShowsTheFirstWindow()
    {
        QFETCH(QStringList, args);
        QVERIFY(m_session->startQuillet());
        // The tray icon is the sign that the first instance is up, before the second start is
        // tried.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->trayIcon().has_value(), reactionMs);
        QVERIFY(!mainWindowShown());

        QCOMPARE(runQuillet(args), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
        // After the handover, the only process is the first one.
        QCOMPARE(quilletsHere(), QList<qint64>{m_session->quillet()->processId()});
    }

    void showStartsAndShowsWhenNoneRuns()
    {
        QVERIFY(m_session->startQuillet({QStringLiteral("--show")}));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
    }

    void exitEndsTheRunningOne()
    {
        QVERIFY(m_session->startQuillet());
        QCOMPARE(runQuillet({QStringLiteral("--exit")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->quillet()->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->quillet()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->quillet()->exitCode(), 0);
        // With none running there is nothing to end, and nothing starts.
        QCOMPARE(runQuillet({QStringLiteral("--exit")}), 0);
        QVERIFY(quilletsHere().isEmpty());
    }

    void startsAtTheSameMomentLeaveOne()
    {
        std::vector<std::unique_ptr<QProcess>> starts;
        // All four are set up before any starts, so the starts below follow each other as closely
        // as possible.
        for (int i = 0; i < 4; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(m_session->environment());
            starts.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        for (auto &p : starts)
            p->start(QStringLiteral(QUILLET_BINARY), {});
        // All but one hand over to the one that runs, and end well.
        const auto ended = [&] {
            int count = 0;
            for (auto &p : starts)
                count += p->state() == QProcess::NotRunning ? 1 : 0;
            return count;
        };
        // Exactly three must end by themselves while one stays running.
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 3, reactionMs);
        for (auto &p : starts) {
            // Only the processes that ended are checked, for a normal exit with code 0.
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_session->trayIcon().has_value(), reactionMs);
        QCOMPARE(quilletsHere().size(), 1);
        QCOMPARE(runQuillet({QStringLiteral("--exit")}), 0);
        // --exit ends the survivor, so all four have now ended.
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 4, reactionMs);
    }

    void secondStartWhileTheFirstStarts()
    {
        // The first holds the lock from its first moments but listens only
        // once its tray icon is on its way: a start in between waits for it.
        QProcess first;
        first.setProcessEnvironment(m_session->environment());
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(QUILLET_BINARY), {});
        const QDir runtime(m_session->environment().value(QStringLiteral("XDG_RUNTIME_DIR")));
        // Waits for the lock file to appear in XDG_RUNTIME_DIR, so that the second start comes
        // after the first holds the lock.
        QTRY_VERIFY_WITH_TIMEOUT(
            !runtime.entryList({QStringLiteral("quillet-*.lock")}, QDir::Files).isEmpty(),
            reactionMs);
        QCOMPARE(runQuillet({QStringLiteral("--show")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
        // The --show start exited without staying, and the first start is the only instance.
        QCOMPARE(quilletsHere(), QList<qint64>{first.processId()});
        QCOMPARE(runQuillet({QStringLiteral("--exit")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(first.exitCode(), 0);
    }

    void startAfterAKillStartsAfresh()
    {
        QVERIFY(m_session->startQuillet());
        m_session->killQuillet(); // kill -9: lock and socket stay behind
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->trayIcon().has_value(), reactionMs);
        // And it takes requests on the socket the killed one left.
        QCOMPARE(runQuillet({QStringLiteral("--show")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("outputPart");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QByteArray("--show");
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << 0 << QByteArray("Quillet 1.");
        // For an unknown option the output part is empty, so in effect only exit code 2 is
        // checked.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--nonsense")} << 2 << QByteArray();
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, outputPart);
        QByteArray output;
        QCOMPARE(runQuillet(args, &output), exitCode);
        QVERIFY2(output.contains(outputPart), output.constData());
        // None of these options leaves an instance running.
        QVERIFY(quilletsHere().isEmpty());
    }
};

QTEST_MAIN(TestInstanceE2e)
#include "tst_InstanceE2e.moc"
