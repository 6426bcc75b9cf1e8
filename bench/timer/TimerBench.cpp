// The timer's cost: one tick of a running countdown, catching up after the
// machine slept, and what the whole program costs while a countdown runs in
// the background with the window hidden.
#include "Application.h"
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "MainWindow.h"
#include "MessageText.h"
#include "ProcessStats.h"
#include "QtSystemClipboard.h"
#include "SqliteSettingsStore.h"
#include "TimerWatch.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Seconds of the idle measurements: brief by default so that CI only proves
// they run; QUILLET_BENCH_IDLE_SECONDS=60 for the figures.
int idleSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUILLET_BENCH_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 3;
}

struct Model
{
    FakeClock clock;
    FakeSettingsStore store;
    FakeClipboard clipboard;
    FakePollSwitch pollSwitch;
    MessageText message{store, clipboard, pollSwitch};
    int alarms = 0;
    TimerWatch watch{clock, message, [this](const QString &, const QString &) { ++alarms; }};

    void startCountdown(const QString &hours)
    {
        watch.hoursText().set(hours);
        watch.toggleRun();
    }
};

} // namespace

class TimerBench : public QObject
{
    Q_OBJECT
private slots:
    void tickOfRunningCountdown()
    {
        Model m;
        m.startCountdown(QStringLiteral("99"));
        QBENCHMARK
        {
            m.clock.advance(1);
            m.watch.tick();
        }
        QCOMPARE(m.alarms, 0);
    }

    void tickAfterEightHoursAsleep()
    {
        Model m;
        m.startCountdown(QStringLiteral("99"));
        m.watch.tick();
        QBENCHMARK_ONCE
        {
            m.clock.advance(8 * 3600);
            m.watch.tick();
        }
        QCOMPARE(m.watch.hoursText().text(), QStringLiteral("90"));
    }

    // The whole program, idle with the window hidden, without and with a
    // countdown running: wake-ups of all its threads and CPU time.
    void idleWithWindowHidden_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::newRow("no run") << false;
        QTest::newRow("countdown running") << true;
    }
    void idleWithWindowHidden()
    {
        QFETCH(bool, countdown);
        QTemporaryDir dir;
        SqliteSettingsStore store(dir.filePath(QStringLiteral("settings.sqlite")));
        QtSystemClipboard clipboard(QGuiApplication::clipboard());
        Application app(store, clipboard);
        app.trayIcon().setAvailabilityCheck([] { return true; }); // offscreen has no tray
        app.start();
        QVERIFY(!app.mainWindow().isVisible());
        if (countdown) {
            app.timerWatch().hoursText().set(QStringLiteral("1"));
            app.timerWatch().toggleRun();
        }
        {
            QEventLoop settle; // start-up's own work settles
            QTimer::singleShot(500, &settle, &QEventLoop::quit);
            settle.exec();
        }

        const int seconds = idleSeconds();
        const qint64 switchesBefore = ProcessStats::contextSwitches();
        const double cpuBefore = ProcessStats::cpuMs();
        QElapsedTimer wall;
        wall.start();
        // An event loop of its own: QTest::qWait wakes every few milliseconds.
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsedS = double(wall.elapsed()) / 1000.0;
        const double cpuMs = ProcessStats::cpuMs() - cpuBefore;
        const qint64 switches = ProcessStats::contextSwitches() - switchesBefore;
        qInfo("idle %.0f s, window hidden, %s: %.1f wake-ups per second, CPU %.3f %% "
              "(%.1f ms)",
              elapsedS, countdown ? "countdown running" : "no run", double(switches) / elapsedS,
              cpuMs / (elapsedS * 10.0), cpuMs);
        if (countdown)
            QCOMPARE(app.timerWatch().isRunning(), true);
    }
};

QTEST_MAIN(TimerBench)
#include "TimerBench.moc"
