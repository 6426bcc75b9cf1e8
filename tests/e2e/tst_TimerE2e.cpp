#include "E2eSession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QThread>
#include <csignal>

namespace {

const QString alarmTitle = QStringLiteral("Quillet Timer Message");

// Places in pixels, from the windows' layouts in twips (15 to a pixel).
// The main window's client area: the "Quiltick" tab and, on its page (which
// starts at 10, 78), the seconds field and the Activate button.
const QPoint timerTab(300, 66);
const QPoint secondsField(234, 166);
const QPoint activateButton(174, 196);
const QPoint minimizeButton(180, 404);
// The alarm window's client area: 5172 x 4224 twips, OK at 120, 3720, 4932, 372.
const QSize alarmSize(345, 282);
const QRect okArea(8, 248, 329, 25);
// Plain background: between the outline and OK, and the right-hand margin.
const QRect backgroundStrip(10, 236, 320, 9);
const QRect rightMargin(339, 60, 4, 170);

QSet<QRgb> coloursIn(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours;
}

} // namespace

// The timer as a person uses it: set on the "Quiltick" tab, then the window
// goes to the tray and the alarm window comes by itself.
class TestTimerE2e : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<E2eSession> m_session;

    std::optional<E2eSession::Window> alarmWindow()
    {
        return m_session->findWindow(
            [](const QRect &, const QString &name) { return name == alarmTitle; });
    }
    bool shown(const std::optional<E2eSession::Window> &w) { return m_session->isShown(w); }
    QByteArray xprop(const QString &id, const QString &property)
    {
        return m_session->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, property});
    }
    bool isActive(const QString &id)
    {
        const QByteArray active =
            m_session->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                .trimmed();
        return !active.isEmpty() && active.toULongLong() == id.toULongLong(nullptr, 16);
    }

    // Shows the window from the tray and sets a countdown of the given seconds
    // with the mouse and the keyboard.
    void startCountdown(int seconds)
    {
        QVERIFY(
            m_session->clickTrayIconUntil(1, [this] { return shown(m_session->mainWindow()); }));
        const QString id = m_session->mainWindow()->id;
        // The keys go to the active window: it must be ours.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_session->run(QStringLiteral("xdotool"),
                               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                return isActive(id);
            }(),
            5000);
        const QPoint origin = m_session->mainWindow()->geometry.topLeft();
        m_session->click(origin + timerTab);
        m_session->click(origin + secondsField);
        m_session->run(QStringLiteral("xdotool"),
                       {QStringLiteral("type"), QString::number(seconds)});
        m_session->click(origin + activateButton);
    }
    void hideMainWindow()
    {
        // By the mouse: a key sent to a window that hides on its press would
        // have its release sent elsewhere and stay down in the X server.
        m_session->click(m_session->mainWindow()->geometry.topLeft() + minimizeButton);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(m_session->mainWindow()), 5000);
    }

    struct Look
    {
        bool painted = false;
        bool okShown = false;
    };
    Look look(const QString &id)
    {
        const QImage image =
            QImage::fromData(m_session->run(QStringLiteral(GRAB_WINDOW_BINARY), {id}), "PNG");
        if (image.size() != alarmSize)
            return {};
        // Until the window has painted itself, the screen beneath shows through.
        const QSet<QRgb> background = coloursIn(image, backgroundStrip);
        if (background.size() != 1 || coloursIn(image, rightMargin) != background)
            return {};
        const QSet<QRgb> ok = coloursIn(image, okArea.adjusted(2, 2, -2, -2));
        return {true, ok != background};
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
        m_session->newProfile();
        m_session->seed(QStringLiteral("MessageEntries"), QStringLiteral("MessageEntry"),
                        QStringLiteral("Tea is ready"));
        QVERIFY(m_session->startQuillet());
        QTRY_VERIFY_WITH_TIMEOUT(shown(m_session->trayIcon()), 10000);
    }
    void cleanup()
    {
        // A failed check may leave the program stopped.
        if (m_session->quillet() && m_session->quillet()->state() == QProcess::Running)
            ::kill(pid_t(m_session->quillet()->processId()), SIGCONT);
        m_session->killQuillet();
    }

    void alarmComesByItselfAndOkAfterASecond()
    {
        startCountdown(2);
        if (QTest::currentTestFailed())
            return;
        hideMainWindow();

        QTRY_VERIFY_WITH_TIMEOUT(shown(alarmWindow()), 10000);
        const pid_t pid = pid_t(m_session->quillet()->processId());
        // Held still, the program cannot reveal OK while its picture is taken.
        ::kill(pid, SIGSTOP);
        const E2eSession::Window alarm = *alarmWindow();
        Look first = look(alarm.id);
        for (int attempt = 0; !first.painted && attempt < 100; ++attempt) {
            ::kill(pid, SIGCONT);
            QThread::msleep(20);
            ::kill(pid, SIGSTOP);
            first = look(alarm.id);
        }
        ::kill(pid, SIGCONT);
        QVERIFY2(first.painted, "the alarm window never showed its picture");
        QVERIFY2(!first.okShown, "OK was there at once");

        // Fixed size, centred on the 1280 x 1024 screen below a title bar.
        QCOMPARE(alarm.geometry.size(), alarmSize);
        const QPoint centred((1280 - alarmSize.width()) / 2, (1024 - alarmSize.height()) / 2);
        QVERIFY2(qAbs(alarm.geometry.x() - centred.x()) <= 10,
                 qPrintable(QString::number(alarm.geometry.x())));
        QVERIFY2(alarm.geometry.y() >= centred.y() - 10 && alarm.geometry.y() <= centred.y() + 40,
                 qPrintable(QString::number(alarm.geometry.y())));
        // Above the other windows, asking for attention, without taking the keyboard.
        QVERIFY(xprop(alarm.id, QStringLiteral("_NET_WM_STATE")).contains("_NET_WM_STATE_ABOVE"));
        QTRY_VERIFY_WITH_TIMEOUT(xprop(alarm.id, QStringLiteral("_NET_WM_STATE"))
                                     .contains("_NET_WM_STATE_DEMANDS_ATTENTION"),
                                 5000);
        QVERIFY(!isActive(alarm.id));

        QTRY_VERIFY_WITH_TIMEOUT(look(alarm.id).okShown, 5000);
        m_session->click(alarm.geometry.topLeft() + okArea.center());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(alarmWindow()), 5000);
        QCOMPARE(m_session->quillet()->state(), QProcess::Running);
        QCOMPARE(m_session->storedValue(QStringLiteral("MessageEntries"),
                                        QStringLiteral("MessageEntry")),
                 std::optional<QString>(QStringLiteral("Tea is ready")));
    }

    void countdownKeepsTimeWhenTheProgramIsHeld()
    {
        startCountdown(4);
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (QTest::currentTestFailed())
            return;
        hideMainWindow();
        // Held after the first tick of the run, for three seconds.
        const pid_t pid = pid_t(m_session->quillet()->processId());
        QTest::qWait(int(qMax<qint64>(0, 1500 - sinceStart.elapsed())));
        ::kill(pid, SIGSTOP);
        QThread::msleep(3000);
        QVERIFY(!shown(alarmWindow()));
        ::kill(pid, SIGCONT);

        QTRY_VERIFY_WITH_TIMEOUT(shown(alarmWindow()), 10000);
        const qint64 elapsed = sinceStart.elapsed();
        qInfo("alarm %lld ms after Activate", elapsed);
        // Four seconds and the wait for the next tick, not three more.
        QVERIFY2(elapsed >= 3900 && elapsed <= 6500, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestTimerE2e)
#include "tst_TimerE2e.moc"
