#include "E2eSession.h"

#include <QDeadlineTimer>
#include <QTest>
#include <csignal>
#include <functional>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
} // namespace

// Quillet owns the clipboard while it runs. On a desktop with a clipboard
// manager, the current text is still there to paste after Quillet has ended.
class TestExitHandoverE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;
    std::unique_ptr<QProcess> m_manager;
    QByteArrayList m_managerReports;

    bool startManager()
    {
        m_managerReports.clear();
        m_manager = std::make_unique<QProcess>();
        m_manager->setProcessEnvironment(m_session->environment());
        m_manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager->start(QStringLiteral(CLIPBOARD_MANAGER_BINARY), {});
        if (!m_manager->waitForStarted(reactionMs))
            return false;
        QDeadlineTimer deadline(reactionMs);
        while (!managerReports().contains("ready")) {
            if (deadline.hasExpired() || m_manager->state() == QProcess::NotRunning)
                return false;
            m_manager->waitForReadyRead(100);
        }
        return true;
    }
    // Ends the manager; the clipboard it held goes with it.
    void stopManager()
    {
        if (!m_manager || m_manager->state() == QProcess::NotRunning)
            return;
        m_manager->terminate();
        if (!m_manager->waitForFinished(5000)) {
            m_manager->kill();
            m_manager->waitForFinished(5000);
        }
    }
    QByteArrayList managerReports()
    {
        while (m_manager && m_manager->canReadLine())
            m_managerReports.append(m_manager->readLine().trimmed());
        return m_managerReports;
    }

    bool menuOpen() { return m_session->isShown(m_session->trayMenu()); }
    // "E&xit Quillet", the way a person ends the program.
    void exitThroughTheMenu()
    {
        QVERIFY(m_session->clickTrayIconUntil(3, [this] { return menuOpen(); }));
        m_session->key(QStringLiteral("x"), m_session->trayMenu()->id);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->quillet()->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->quillet()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->quillet()->exitCode(), 0);
    }

    // A signal (a logout, `kill`) ends the program as the menu does.
    void exitBySignal(int signal)
    {
        QCOMPARE(::kill(pid_t(m_session->quillet()->processId()), signal), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_session->quillet()->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->quillet()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->quillet()->exitCode(), 0);
        QVERIFY(!m_session->trayIcon().has_value());
    }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
    }
    void cleanupTestCase()
    {
        stopManager();
        m_session.reset();
    }
    void init()
    {
        QVERIFY(m_session->reset());
        m_session->newProfile();
        QVERIFY2(startManager(), "the clipboard manager did not start");
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->trayIcon().has_value(), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isViewable(m_session->trayIcon()->id), reactionMs);
    }
    void cleanup()
    {
        m_session->killQuillet();
        stopManager();
    }

    void exitHandsTheCurrentTextToTheManager_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("signal"); // 0: the tray menu's "E&xit Quillet"
        QTest::newRow("plain") << QByteArray("handed over") << 0;
        QTest::newRow("lines and letters")
            << QByteArray("Grüße\r\nzweite Zeile ✓\n日本語 \xF0\x9F\x98\x80") << 0;
        QTest::newRow("SIGTERM") << QByteArray("ended by kill") << int(SIGTERM);
        QTest::newRow("SIGHUP") << QByteArray("ended by a logout") << int(SIGHUP);
    }
    void exitHandsTheCurrentTextToTheManager()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, signal);
        // With nothing stored, the first text is filed but not written back;
        // the next one Quillet takes over.
        QVERIFY(m_session->settleClipboard("first"));
        QProcess *xclip = m_session->copyWithXclip(text);
        QTRY_COMPARE_WITH_TIMEOUT(xclip->state(), QProcess::NotRunning, reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_session->storedValue(QStringLiteral("Entries"), QStringLiteral("Entry0")),
            std::optional<QString>(QString::fromUtf8(text)), reactionMs);
        QVERIFY(m_session->quilletHoldsClipboard());

        if (signal == 0)
            exitThroughTheMenu();
        else
            exitBySignal(signal);
        // Saved while Quillet was still ending.
        const QByteArrayList reports{"ready",
                                     "saved " + QByteArray::number(text.size()) + " bytes"};
        QTRY_COMPARE_WITH_TIMEOUT(managerReports(), reports, reactionMs);
        QCOMPARE(m_session->pasteWithXclip(), std::optional<QByteArray>(text));
        // Nobody else is left to serve it: without the manager it is gone.
        stopManager();
        QTRY_VERIFY_WITH_TIMEOUT(m_session->pasteWithXclip().value_or(QByteArray()).isEmpty(),
                                 reactionMs);
    }
};

QTEST_GUILESS_MAIN(TestExitHandoverE2e)
#include "tst_ExitHandoverE2e.moc"
