#include "E2eSession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int reactionMs = E2eSession::reactionMs;
} // namespace

// The program in the notification area, driven with the mouse and keys.
class TestTrayE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    bool mainWindowShown() { return m_session->isShown(m_session->mainWindow()); }
    bool menuOpen() { return m_session->isShown(m_session->trayMenu()); }
    void showByClickingIcon()
    {
        QVERIFY(m_session->clickTrayIconUntil(1, [this] { return mainWindowShown(); }));
    }
    void openMenuAndPress(const QString &accessKey)
    {
        QVERIFY(m_session->clickTrayIconUntil(3, [this] { return menuOpen(); }));
        // Sent to the menu itself, so it does not depend on where the focus is.
        const QString id = m_session->trayMenu()->id;
        m_session->key(accessKey, id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isViewable(id), reactionMs);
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
        QVERIFY(m_session->reset());
        m_session->newProfile();
        m_session->seed(QStringLiteral("PermEntries"), QStringLiteral("PermEntry1"),
                        QStringLiteral("permanent\r\nnote ✓"));
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->trayIcon().has_value(), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isViewable(m_session->trayIcon()->id), reactionMs);
    }
    void cleanup() { m_session->killQuillet(); }

    void onlyTheIconAfterStartUp()
    {
        // Start-up has finished and the icon is in the tray.
        QVERIFY(!mainWindowShown());
    }

    // Up to the icon in the tray nothing draws SVG, decodes an image through
    // a plugin or opens a network socket: each would cost every start the
    // libraries it loads.
    void startsWithoutLibrariesItNeedsLater()
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_session->quillet()->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Gui"));
        for (const char *library :
             {"libQt6Svg", "libQt6Network", "/imageformats/", "/iconengines/"})
            QVERIFY2(!mapped.contains(library), library);
    }

    void startsNoBusDaemonOfItsOwn()
    {
        // With no bus address, the D-Bus library starts a bus daemon through
        // dbus-launch, which outlives the program and writes under ~/.dbus.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
            QSKIP("dbus-launch is not installed: nothing could start a bus");
        // Quillet started with no bus address and no bus in its runtime
        // directory; the icon is in the tray, so it has looked for the bus.
        showByClickingIcon();
        QVERIFY(!QFileInfo::exists(m_session->home() + QStringLiteral("/.dbus")));
    }

    void leftClickShowsTheWindowAndEscHidesIt()
    {
        showByClickingIcon();
        const auto w = m_session->mainWindow();
        // Centred on the 1280 x 1024 screen on the first start.
        QVERIFY(qAbs(w->geometry.center().x() - 640) < 20);
        m_session->key(QStringLiteral("Escape"), w->id);
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowShown(), reactionMs);
        QCOMPARE(m_session->quillet()->state(), QProcess::Running);
    }

    void windowManagerCloseOnlyHides()
    {
        showByClickingIcon();
        // Alt+F4 goes to the window manager, which closes the active window:
        // it must be ours, or the tray itself would go.
        const QString id = m_session->mainWindow()->id;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_session->run(QStringLiteral("xdotool"),
                               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                const QByteArray active =
                    m_session->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                        .trimmed();
                return active.toULongLong() == id.toULongLong(nullptr, 16);
            }(),
            reactionMs);
        m_session->key(QStringLiteral("alt+F4"));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowShown(), reactionMs);
        // Still running, and the icon brings the window back.
        showByClickingIcon();
        QCOMPARE(m_session->quillet()->state(), QProcess::Running);
    }

    void frozenClipboardOwnerDoesNotFreezeTheWindow()
    {
        QProcess *frozen =
            m_session->offer(QStringLiteral("never served"), {QStringLiteral("--hang")});
        // Quillet has asked the frozen owner and waits for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->timesAsked(frozen, "TARGETS") >= 1, reactionMs);
        // One click, answered while the owner still does not answer. A read
        // that blocked would hold the click back until Qt gives up on the
        // owner after five seconds.
        m_session->click(m_session->trayIcon()->geometry.center(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), 4000);
        QVERIFY(m_session->holdsClipboard(frozen));
    }

    void menuShowsTheWindow()
    {
        openMenuAndPress(QStringLiteral("q"));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(), reactionMs);
    }

    void menuClearsTheClipboard()
    {
        QVERIFY(m_session->settleClipboard("to be cleared"));
        openMenuAndPress(QStringLiteral("c"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_session->storedValue(QStringLiteral("Entries"), QStringLiteral("Entry0")),
            std::optional<QString>(QString()), reactionMs);
        const auto pasted = m_session->pasteWithXclip();
        QVERIFY(!pasted || pasted->isEmpty());
    }

    void menuOpensTheInfoWindow()
    {
        openMenuAndPress(QStringLiteral("i"));
        QTRY_VERIFY_WITH_TIMEOUT(m_session
                                     ->findWindow([](const QRect &, const QString &name) {
                                         return name == QLatin1String("Quillet - Info");
                                     })
                                     .has_value(),
                                 reactionMs);
    }

    void exitRemovesTheIconAndEnds()
    {
        const QString iconId = m_session->trayIcon()->id;
        openMenuAndPress(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(m_session->quillet()->state(), QProcess::NotRunning, reactionMs);
        QCOMPARE(m_session->quillet()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->quillet()->exitCode(), 0);
        QVERIFY(!m_session->trayIcon().has_value());
    }

    void permanentTextInsertGoesToClipboardAndHistory()
    {
        showByClickingIcon();
        const QPoint origin = m_session->mainWindow()->geometry.topLeft();
        // The "Quilnote" tab, then its first "Insert" on the page it shows.
        m_session->click({origin + QPoint(125, 66), origin + QPoint(30, 100)});
        const QByteArray expected = QStringLiteral("permanent\r\nnote ✓").toUtf8();
        QTRY_COMPARE_WITH_TIMEOUT(m_session->pasteWithXclip(), std::optional(expected), reactionMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_session->storedValue(QStringLiteral("Entries"), QStringLiteral("Entry0")),
            std::optional<QString>(QString::fromUtf8(expected)), reactionMs);
    }
};

QTEST_GUILESS_MAIN(TestTrayE2e)
#include "tst_TrayE2e.moc"
