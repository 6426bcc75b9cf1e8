/*
 * Checks, in an X session, how the window manager frames and places the program's main, info and
 * alarm windows. Their state is read with xprop, and they are driven with xdotool and with clicks
 * at fixed offsets from the main window's client area. Each test starts on a fresh profile with
 * the tray icon shown and kills the program afterwards. Centring is judged on the outer rectangle,
 * the client geometry grown by _NET_FRAME_EXTENTS, against centredEdge's rounding. Most checks
 * retry until reactionMs passes, since the window manager applies changes asynchronously.
 */
#include "E2eSession.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int reactionMs = E2eSession::reactionMs;
// The screen size the session is expected to have; centred() measures against it.
const QSize screen(1280, 1024);
const QString infoTitle = QStringLiteral("Quillet - Info");
// The brand header's title label on the main window, from its client area.
const QPoint headerTitle(180, 36);
// On the "Quiltick" tab: the tab, the seconds field, Activate and Reset.
const QPoint timerTab(300, 66);
// Offsets from the main window's top-left, valid only while the Quiltick tab is selected.
const QPoint secondsField(240, 166);
const QPoint activateButton(180, 196);
const QPoint resetButton(180, 214);
const QString alarmTitle = QStringLiteral("Quillet Timer Message");

// One axis of a centred window, in pixels: the difference in twips (15 to a
// pixel) halved toward zero, then back to the nearest pixel.
int centredEdge(int screenPx, int windowPx)
{
    // Works in whole twips, so the halving truncates: a 979 px difference is 14685 twips, halved
    // to 7342.
    const int twips = (screenPx - windowPx) * 15 / 2;
    // Rounds twips to the nearest pixel, halves away from zero: (2 * 7342 + 15) / 30 = 489, where
    // halving the pixels would give 489.5. A window 1 px wider than the screen gives -7 twips and
    // then 0.
    return twips >= 0 ? (2 * twips + 15) / 30 : -((-2 * twips + 15) / 30);
}

} // namespace

// The main, info and alarm windows as the window manager frames them:
// centred by their outer size, and never lost by a minimise.
class TestWindowsE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    std::optional<E2eSession::Window> trayIcon() { return m_session->trayIcon(); }
    std::optional<E2eSession::Window> mainWindow() { return m_session->mainWindow(); }
    std::optional<E2eSession::Window> infoWindow()
    {
        return m_session->findWindow(
            [](const QRect &, const QString &name) { return name == infoTitle; });
    }
    std::optional<E2eSession::Window> alarmWindow()
    {
        return m_session->findWindow(
            [](const QRect &, const QString &name) { return name == alarmTitle; });
    }
    bool shown(const std::optional<E2eSession::Window> &w) { return m_session->isShown(w); }
    // Raw xprop output for one property of window id; the checks below search it as text.
    QByteArray xprop(const QString &id, const QString &property)
    {
        return m_session->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, property});
    }
    // Shown in the normal state: mapped, and not iconic for the window manager.
    bool restored(const std::optional<E2eSession::Window> &w)
    {
        // WM_STATE must read Normal rather than Iconic, and the EWMH state must lack HIDDEN, so a
        // window that is mapped but minimised does not count.
        return shown(w) && xprop(w->id, QStringLiteral("WM_STATE")).contains("Normal") &&
               !xprop(w->id, QStringLiteral("_NET_WM_STATE")).contains("_NET_WM_STATE_HIDDEN");
    }
    bool isActive(const QString &id)
    {
        // xdotool prints the active window in decimal, while ids are hex strings, so both are
        // parsed to numbers; an empty answer means no active window and never matches.
        const QByteArray active =
            m_session->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                .trimmed();
        return !active.isEmpty() && active.toULongLong() == id.toULongLong(nullptr, 16);
    }
    // The window with its frame, as the window manager announces the frame.
    std::optional<QRect> outerRect(const std::optional<E2eSession::Window> &w)
    {
        // Empty while the window is missing or the window manager has not yet set its frame
        // extents, so standsCentred fails until both exist.
        if (!w)
            return std::nullopt;
        static const QRegularExpression extents(QStringLiteral(R"(= (\d+), (\d+), (\d+), (\d+))"));
        // Captures come as left, right, top, bottom, while adjusted takes left, top, right,
        // bottom: extents 2, 2, 24, 2 grow a 400 x 300 client to 404 x 326.
        const auto m =
            extents.match(QString::fromUtf8(xprop(w->id, QStringLiteral("_NET_FRAME_EXTENTS"))));
        if (!m.hasMatch())
            return std::nullopt;
        // Left, right, top, bottom.
        return w->geometry.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(),
                                    m.captured(2).toInt(), m.captured(4).toInt());
    }
    // The top-left the outer rectangle must have when centred on the screen, each axis computed by
    // centredEdge.
    static QPoint centred(const QRect &outer)
    {
        return {centredEdge(screen.width(), outer.width()),
                centredEdge(screen.height(), outer.height())};
    }
    // Where the window's frame stands once the window manager has placed it
    // where the program asked.
    bool standsCentred(const std::function<std::optional<E2eSession::Window>()> &window)
    {
        // Takes a getter rather than a window, so each retry re-reads geometry and extents; true
        // only when both are known and the outer top-left matches exactly.
        const auto outer = outerRect(window());
        return outer && outer->topLeft() == centred(*outer);
    }

    void showMainWindow()
    {
        // One click on the tray icon, then a wait for the main window to be restored, not merely
        // mapped.
        QVERIFY(m_session->clickTrayIconUntil(1, [this] { return restored(mainWindow()); }));
    }
    void openMenuAndPress(const QString &accessKey)
    {
        // Up to three clicks open the tray menu. The access key is sent to the menu window, and
        // the wait for the menu to unmap keeps the next step from racing it.
        QVERIFY(m_session->clickTrayIconUntil(3, [this] { return shown(m_session->trayMenu()); }));
        const QString id = m_session->trayMenu()->id;
        m_session->key(accessKey, id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isViewable(id), reactionMs);
    }
    // Minimises through xdotool, so the window manager changes the state rather than the program;
    // waits until the window is no longer viewable.
    void minimiseThroughTheWindowManager(const QString &id)
    {
        m_session->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isViewable(id), reactionMs);
    }

    bool activate(const QString &id)
    {
        // --sync waits until the activation has happened before it is read back; false when the
        // window manager did not activate the window.
        m_session->run(QStringLiteral("xdotool"),
                       {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        return isActive(id);
    }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<E2eSession>();
        QVERIFY2(m_session->isUp(), "the X session did not start");
    }
    void cleanupTestCase() { m_session.reset(); }
    // Each test starts on a reset session with a new profile, and only once the tray icon is
    // shown, since the tests reach the windows through it.
    void init()
    {
        QVERIFY(m_session->reset());
        m_session->newProfile();
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(shown(trayIcon()), reactionMs);
    }
    void cleanup() { m_session->killQuillet(); }

    // The window must be centred with its frame counted, while the client area alone is not
    // centred. After a move, the menu's "n" must put it back on the same outer rectangle.
    void mainWindowCentredByItsOuterSize()
    {
        showMainWindow();
        QTRY_VERIFY_WITH_TIMEOUT(standsCentred([this] { return mainWindow(); }), reactionMs);
        const QRect atStart = *outerRect(mainWindow());
        // The frame is counted: the inside alone would stand lower.
        QVERIFY(atStart.height() > mainWindow()->geometry.height());
        QVERIFY(mainWindow()->geometry.topLeft() != centred(mainWindow()->geometry));

        // Moved away, "Ce&nter and Save" brings it back to the very pixel.
        m_session->run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), mainWindow()->id,
                                                   QStringLiteral("40"), QStringLiteral("50")});
        // Waits for the move to take effect; otherwise the later comparison with atStart could
        // pass without the menu doing anything.
        QTRY_VERIFY_WITH_TIMEOUT(outerRect(mainWindow())->topLeft() != atStart.topLeft(),
                                 reactionMs);
        openMenuAndPress(QStringLiteral("n"));
        QTRY_COMPARE_WITH_TIMEOUT(outerRect(mainWindow()), std::optional<QRect>(atStart),
                                  reactionMs);
    }

    // The info window opened from the menu must be restored, centred with its frame, framed at all
    // (outer taller than inner) and active.
    void infoWindowCentredByItsOuterSize()
    {
        openMenuAndPress(QStringLiteral("i"));
        QTRY_VERIFY_WITH_TIMEOUT(restored(infoWindow()), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(standsCentred([this] { return infoWindow(); }), reactionMs);
        QVERIFY(outerRect(infoWindow())->height() > infoWindow()->geometry.height());
        QVERIFY(isActive(infoWindow()->id));
    }

    // Each row pairs a window with a way back after a minimise: the info window through the menu's
    // "i" or the brand header title, the main window through the menu's "q" or the tray icon.
    void minimisedWindowComesBack_data()
    {
        QTest::addColumn<bool>("info");
        QTest::addColumn<QString>("way");
        QTest::newRow("info window, from the tray menu") << true << QStringLiteral("menu");
        QTest::newRow("info window, from the brand header") << true << QStringLiteral("header");
        QTest::newRow("main window, from the tray menu") << false << QStringLiteral("menu");
        QTest::newRow("main window, from the tray icon") << false << QStringLiteral("icon");
    }
    void minimisedWindowComesBack()
    {
        QFETCH(bool, info);
        QFETCH(QString, way);
        const auto window = [this, info] { return info ? infoWindow() : mainWindow(); };
        // The header route clicks inside the main window, so it must be shown; the main-window
        // rows need it shown in order to minimise it.
        if (way == QLatin1String("header") || !info)
            showMainWindow();
        if (info) {
            openMenuAndPress(QStringLiteral("i"));
            QTRY_VERIFY_WITH_TIMEOUT(restored(infoWindow()), reactionMs);
        }
        // Id and outer rectangle are taken before minimising, to check that the same window comes
        // back to the same place.
        const QString id = window()->id;
        QTRY_VERIFY_WITH_TIMEOUT(standsCentred(window), reactionMs);
        const QRect before = *outerRect(window());

        minimiseThroughTheWindowManager(id);
        if (way == QLatin1String("menu"))
            openMenuAndPress(info ? QStringLiteral("i") : QStringLiteral("q"));
        else if (way == QLatin1String("header"))
            m_session->click(mainWindow()->geometry.topLeft() + headerTitle);
        else
            QVERIFY(m_session->clickTrayIconUntil(1, [&] { return shown(window()); }));

        // The same window, back in its place, in front and active.
        QTRY_VERIFY_WITH_TIMEOUT(restored(window()), reactionMs);
        // Same X window id: the window was brought back, not made anew.
        QCOMPARE(window()->id, id);
        QTRY_COMPARE_WITH_TIMEOUT(outerRect(window()), std::optional<QRect>(before), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(isActive(id), reactionMs);
        // No second info window either: exactly one window of class quillet carries the info
        // title.
        if (info) {
            const auto windows = m_session->windowsOfClass(QStringLiteral("quillet"));
            QCOMPARE(std::count_if(windows.begin(), windows.end(),
                                   [](const E2eSession::Window &w) { return w.name == infoTitle; }),
                     1);
        }
    }

    // The alarm window, raised by a one-second countdown, must be centred and must not take focus.
    // Once minimised, it must come back with the next alarm as the same window in the same place.
    void alarmWindowCentredAndBackAfterMinimise()
    {
        showMainWindow();
        const QString main = mainWindow()->id;
        // A countdown of one second, typed into the main window.
        QTRY_VERIFY_WITH_TIMEOUT(activate(main), reactionMs);
        const QPoint origin = mainWindow()->geometry.topLeft();
        m_session->click({origin + timerTab, origin + secondsField});
        m_session->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("1")});
        m_session->click(origin + activateButton);
        QTRY_VERIFY_WITH_TIMEOUT(restored(alarmWindow()), reactionMs);
        QTRY_VERIFY_WITH_TIMEOUT(standsCentred([this] { return alarmWindow(); }), reactionMs);
        const QString id = alarmWindow()->id;
        const QRect before = *outerRect(alarmWindow());
        // The alarm opens without taking focus from the active window.
        QVERIFY(!isActive(id));

        // Minimised anyway, it comes back with the next alarm, where it was.
        minimiseThroughTheWindowManager(id);
        // Reset, then Activate, starts another one-second countdown.
        m_session->click({origin + resetButton, origin + activateButton});
        QTRY_VERIFY_WITH_TIMEOUT(restored(alarmWindow()), reactionMs);
        QCOMPARE(alarmWindow()->id, id);
        QTRY_COMPARE_WITH_TIMEOUT(outerRect(alarmWindow()), std::optional<QRect>(before),
                                  reactionMs);
        QVERIFY(!isActive(id));
    }

    // Both frames must ask, through Motif hints, for neither minimise nor maximise, and their EWMH
    // allowed actions must also lack maximise.
    void framesOfferNoMinimiseOrMaximise()
    {
        showMainWindow();
        openMenuAndPress(QStringLiteral("i"));
        QTRY_VERIFY_WITH_TIMEOUT(restored(infoWindow()), reactionMs);
        // Asked of the window manager (functions and decorations without
        // minimise and maximise); one that honours it shows no such button.
        static const QRegularExpression motif(
            QStringLiteral(R"(= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+))"));
        for (const QString &id : {mainWindow()->id, infoWindow()->id}) {
            const QByteArray hints = xprop(id, QStringLiteral("_MOTIF_WM_HINTS"));
            const auto m = motif.match(QString::fromUtf8(hints));
            QVERIFY2(m.hasMatch(), hints.constData());
            const uint flags = m.captured(1).toUInt(nullptr, 16);
            const uint functions = m.captured(2).toUInt(nullptr, 16);
            const uint decorations = m.captured(3).toUInt(nullptr, 16);
            // Flags 1 and 2 mark the functions and decorations fields as set; without them the
            // window manager ignores those fields.
            QCOMPARE(flags & 3u, 3u);
            QCOMPARE(functions & (1u | 8u | 16u), 0u); // all, minimise, maximise
            // Decorations: 1 would grant all of them, and 32 and 64 are the minimise and maximise
            // buttons.
            QCOMPARE(decorations & (1u | 32u | 64u), 0u);
            const QByteArray actions = xprop(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            QVERIFY2(!actions.contains("MAXIMIZE"), actions.constData());
        }
        // The info window cannot be moved either.
        QVERIFY(!xprop(infoWindow()->id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"))
                     .contains("_NET_WM_ACTION_MOVE"));
    }

    // Both windows must carry SKIP_TASKBAR while a tray exists. The main window must keep it after
    // its own "Minimize" button hides it and it is shown again.
    void noTaskbarButtonWhileTheTrayIsThere()
    {
        showMainWindow();
        QTRY_VERIFY_WITH_TIMEOUT(xprop(mainWindow()->id, QStringLiteral("_NET_WM_STATE"))
                                     .contains("_NET_WM_STATE_SKIP_TASKBAR"),
                                 reactionMs);
        openMenuAndPress(QStringLiteral("i"));
        QTRY_VERIFY_WITH_TIMEOUT(restored(infoWindow()), reactionMs);
        QVERIFY(xprop(infoWindow()->id, QStringLiteral("_NET_WM_STATE"))
                    .contains("_NET_WM_STATE_SKIP_TASKBAR"));
        // Shown again after hiding, it still stays out.
        m_session->click(mainWindow()->geometry.topLeft() + QPoint(180, 404)); // "Minimize"
        QTRY_VERIFY_WITH_TIMEOUT(!shown(mainWindow()), reactionMs);
        showMainWindow();
        QTRY_VERIFY_WITH_TIMEOUT(xprop(mainWindow()->id, QStringLiteral("_NET_WM_STATE"))
                                     .contains("_NET_WM_STATE_SKIP_TASKBAR"),
                                 reactionMs);
    }

    // With no tray at start, the main window appears by itself and keeps a taskbar button; once a
    // tray comes up, the program must drop that button.
    void taskbarButtonWhileThereIsNoTray()
    {
        // A desktop of its own, whose panel comes late.
        m_session->killQuillet();
        // A separate session built with false, which this test expects to have no tray until
        // startTray; the program in m_session is killed before it starts.
        E2eSession bare(false);
        QVERIFY2(bare.isUp(), "the X session did not start");
        QVERIFY(bare.startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(bare.mainWindow() && bare.isViewable(bare.mainWindow()->id),
                                 reactionMs);
        const auto window = bare.mainWindow();
        // Re-runs xprop on each call, so the retry below sees the state change.
        const auto state = [&] {
            return bare.run(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), window->id, QStringLiteral("_NET_WM_STATE")});
        };
        QVERIFY2(!state().contains("_NET_WM_STATE_SKIP_TASKBAR"), state().constData());
        // The icon arrives: the tray is the way in from now on.
        QVERIFY(bare.startTray());
        QTRY_VERIFY_WITH_TIMEOUT(state().contains("_NET_WM_STATE_SKIP_TASKBAR"), reactionMs);
        // Ends the program in the extra session before that session goes out of scope.
        bare.killQuillet();
    }
};

QTEST_GUILESS_MAIN(TestWindowsE2e)
#include "tst_WindowsE2e.moc"
