#include "E2eSession.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
} // namespace

// The tray of today's desktops: the icon as a StatusNotifierItem on the
// session bus, shown by a host of our own instead of the X11 tray.
class TestStatusNotifierE2e : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eSession> m_session;
    QProcess m_bus;
    QProcess m_host;
    QByteArray m_hostOutput;

    // Waits for a line of the host that starts with `start`; returns it.
    QByteArray hostLine(const QByteArray &start)
    {
        QDeadlineTimer deadline(reactionMs);
        while (!deadline.hasExpired()) {
            m_hostOutput += m_host.readAllStandardOutput();
            for (const QByteArray &line : m_hostOutput.split('\n')) {
                if (line.startsWith(start)) {
                    m_hostOutput.remove(0, m_hostOutput.indexOf(line) + line.size());
                    return line;
                }
            }
            m_host.waitForReadyRead(100);
        }
        return {};
    }
    QByteArray ask(const QByteArray &command, const QByteArray &answer)
    {
        m_hostOutput += m_host.readAllStandardOutput();
        m_hostOutput.clear(); // an answer is never taken from an earlier question
        m_host.write(command + '\n');
        return hostLine(answer);
    }
    bool mainWindowShown() { return m_session->isShown(m_session->mainWindow()); }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral(SNI_PYTHON)).isExecutable())
            QSKIP("no " SNI_PYTHON);
        // No X11 tray at all: the icon can only show through the bus.
        m_session = std::make_unique<E2eSession>(false);
        QVERIFY2(m_session->isUp(), "the X session did not start");

        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), reactionMs);
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        QVERIFY(!address.isEmpty());
        m_session->setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        m_host.setProcessEnvironment(m_session->environment());
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(SNI_PYTHON), {QStringLiteral(SNI_HOST_SCRIPT)});
        QVERIFY(m_host.waitForStarted());
        QVERIFY(!hostLine("ready").isEmpty());
    }
    void cleanupTestCase()
    {
        if (m_session)
            m_session->killQuillet();
        m_host.kill();
        m_host.waitForFinished();
        m_bus.kill();
        m_bus.waitForFinished();
        m_session.reset();
    }

    void iconMenuAndClicksThroughTheBus()
    {
        QVERIFY(m_session->reset());
        m_session->newProfile();
        QVERIFY(m_session->startQuillet());
        const QByteArray registered = hostLine("registered ");
        QVERIFY2(!registered.isEmpty(), "the icon never registered with the watcher");
        // The item registers before it sets its tooltip and then announces the
        // tooltip (NewToolTip), so a host may find it empty at first.
        QByteArray tip;
        for (QDeadlineTimer deadline(reactionMs); !deadline.hasExpired(); QTest::qWait(50)) {
            tip = ask("tooltip", "tooltip ");
            if (tip == "tooltip Quillet")
                break;
        }
        QCOMPARE(tip, QByteArray("tooltip Quillet"));
        QVERIFY(!mainWindowShown());

        // A left click shows the window.
        QVERIFY(!ask("activate 1270 10", "done activate").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
        m_session->key(QStringLiteral("Escape"), m_session->mainWindow()->id);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowShown(), reactionMs);

        // A right click opens the menu, whose access keys work: "E&xit Quillet".
        QVERIFY(!ask("menu 1270 10", "done menu").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isShown(m_session->trayMenu()), reactionMs);
        m_session->key(QStringLiteral("x"), m_session->trayMenu()->id);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->quillet()->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->quillet()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->quillet()->exitCode(), 0);
    }
};

QTEST_MAIN(TestStatusNotifierE2e)
#include "tst_StatusNotifierE2e.moc"
