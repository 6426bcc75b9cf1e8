/*
 * Unit tests for TimerWatch, which either counts down as a Timer or, as a Watch, raises an alarm
 * when the clock reaches a set hour, minute and second. Before each test, init builds fresh fakes
 * and a watch whose alarm callback records the two alarm lines. The callback also takes a snapshot
 * of the fields, run marker and activate caption at that moment, and then runs the optional
 * m_onAlarm hook. Tests set the three text fields, call toggleRun, and advance the fake clock by
 * chosen gaps before each tick. They then compare fields, captions, marks, the run status and the
 * emitted signals. The helpers write the fields as space-separated texts, with two quote
 * characters for an empty field, and split parses that form back.
 */
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakePollSwitch.h"
#include "FakeSettingsStore.h"
#include "MessageText.h"
#include "TimerWatch.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// "1 0 \"\"" -> {"1", "0", ""}
QStringList split(const QString &fields)
{
    QStringList out;
    // SkipEmptyParts drops the parts left between repeated spaces, so only the quoted form marks
    // an empty field.
    for (const QString &part : fields.split(u' ', Qt::SkipEmptyParts))
        out.append(part == QLatin1String("\"\"") ? QString() : part);
    return out;
}

QDateTime at(const QString &time, int dayOffset = 0)
{
    // The text must match HH:mm:ss.zzz, milliseconds included; every caller passes them, as in
    // "14:05:00.002". dayOffset moves the result to a neighbouring day on the same fixed calendar
    // base, and UTC keeps it free of local time-zone shifts.
    return QDateTime(QDate(2024, 5, 14).addDays(dayOffset),
                     QTime::fromString(time, QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
}

struct Alarm
{
    // The two lines handed to the alarm callback.
    QString messageLine, timeLine;
    // What the engine showed while the alarm was being raised.
    QString fields, runMarker, activateCaption;
};

} // namespace

class TestTimerWatch : public QObject
{
    Q_OBJECT
private:
    // Every fake is rebuilt in init, so clock time, stored settings and clipboard contents never
    // carry over from one test function to the next.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeSettingsStore> m_store;
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<FakePollSwitch> m_pollSwitch;
    std::unique_ptr<MessageText> m_message;
    std::unique_ptr<TimerWatch> m_watch;
    // Appended to by the alarm callback; its size is the number of alarms raised so far in the
    // current test.
    QList<Alarm> m_alarms;
    // Runs at the end of the alarm callback, so a test can act on the watch from inside an alarm.
    // It may capture a test's local variables by reference, which is why init and cleanup clear
    // it.
    std::function<void()> m_onAlarm;

    QString fields() const
    {
        // Same rendering as the expected strings: each field's text, or quotes for an empty field.
        const auto show = [](const TextField &f) {
            return f.isEmpty() ? QStringLiteral("\"\"") : f.text();
        };
        return show(m_watch->hoursText()) + u' ' + show(m_watch->minutesText()) + u' ' +
               show(m_watch->secondsText());
    }
    QString startValue() const
    {
        const auto show = [](const TextField &f) {
            return f.isEmpty() ? QStringLiteral("\"\"") : f.text();
        };
        // Shows the starting value that toggleRun records; before any run, all three parts are
        // empty.
        return show(m_watch->startHours()) + u' ' + show(m_watch->startMinutes()) + u' ' +
               show(m_watch->startSeconds());
    }
    QString marks() const
    {
        // Puts the three mark texts inside brackets, separated by bars, so an empty mark shows as
        // two bars side by side, as in "[||]" while the Watch blink hides the colons.
        return QLatin1Char('[') + m_watch->hourMark().text() + u'|' + m_watch->minuteMark().text() +
               u'|' + m_watch->secondMark().text() + u']';
    }
    void setFields(const QString &hms)
    {
        const QStringList parts = split(hms);
        // A failed QCOMPARE returns from this helper, leaving the fields unchanged, and the
        // failure counts against the calling test.
        QCOMPARE(parts.size(), 3);
        m_watch->hoursText().set(parts.at(0));
        m_watch->minutesText().set(parts.at(1));
        m_watch->secondsText().set(parts.at(2));
    }
    void tickAfter(qint64 ms)
    {
        // Mimics a timer that fires after the given gap. The countdown and watch tests depend on
        // how much time passes between ticks, not only on how many ticks there are.
        m_clock->advanceMs(ms);
        m_watch->tick();
    }
    // A watch set to the given fields at the given time, started just after
    // a tick at that time.
    void startWatchAt(const QString &time, const QString &target)
    {
        m_clock->setLocalNow(at(time));
        // A tick at the start time gives the watch an earlier tick to look back to, so the first
        // tick of the run checks only the seconds that follow this one.
        m_watch->tick();
        m_watch->selectWatchMode();
        setFields(target);
        m_watch->toggleRun();
        QVERIFY(m_watch->isRunning());
    }

private slots:
    void init()
    {
        // The clock starts 2 ms past a whole second, so ticks 1000 ms apart each land just after a
        // second boundary.
        m_clock = std::make_unique<FakeClock>(at(QStringLiteral("14:05:00.002")));
        m_store = std::make_unique<FakeSettingsStore>();
        m_clipboard = std::make_unique<FakeClipboard>();
        m_pollSwitch = std::make_unique<FakePollSwitch>();
        m_message = std::make_unique<MessageText>(*m_store, *m_clipboard, *m_pollSwitch);
        m_alarms.clear();
        m_onAlarm = nullptr;
        m_watch = std::make_unique<TimerWatch>(
            *m_clock, *m_message,
            [this](const QString &messageLine, const QString &timeLine) {
                // The snapshot shows what the engine displayed while the alarm was raised, before
                // any later tick changes it.
                m_alarms.append({messageLine, timeLine, fields(), m_watch->runMarker().text(),
                                 m_watch->activateCaption().text()});
                if (m_onAlarm)
                    m_onAlarm();
            },
            QLocale::c());
    }
    void cleanup()
    {
        // Cleared first, because a hook may still refer to locals of the test that just ended. The
        // watch then goes before the message it was built from.
        m_onAlarm = nullptr;
        m_watch.reset();
        m_message.reset();
    }

    void startUpState()
    {
        // Start-up state: Timer mode, fields 0 0 0, no starting value, unit letters as marks,
        // Reset and the Timer button disabled, and no clock text until the first tick.
        QCOMPARE(m_watch->modeText().text(), QStringLiteral("Timer"));
        QVERIFY(m_watch->runMarker().isEmpty());
        QVERIFY(!m_watch->isRunning());
        QCOMPARE(fields(), QStringLiteral("0 0 0"));
        QCOMPARE(startValue(), QStringLiteral("\"\" \"\" \"\""));
        QCOMPARE(marks(), QStringLiteral("[h|m|s]"));
        QVERIFY(!m_watch->marksCentred());
        QVERIFY(m_watch->clockText().isEmpty());
        QCOMPARE(m_watch->activateCaption().text(), QStringLiteral("Activate Timer"));
        QCOMPARE(m_watch->resetCaption().text(), QStringLiteral("Reset Timer to starting value"));
        QCOMPARE(m_watch->frameCaption().text(), QStringLiteral("Timer"));
        QVERIFY(!m_watch->resetEnabled());
        QVERIFY(!m_watch->timerButtonEnabled());
        QVERIFY(m_watch->watchButtonEnabled());
        QVERIFY(m_watch->runStatus().isEmpty());
    }

    void clockTextOnEveryTick_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("watchMode");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("expected");
        // The clock text is the same whatever the mode and run state. The last row shows that the
        // watch formats the time with the clock's own format string.
        QTest::newRow("timer idle") << "HH:mm:ss" << false << false << "14:05:01";
        QTest::newRow("timer running") << "HH:mm:ss" << false << true << "14:05:01";
        QTest::newRow("watch idle") << "HH:mm:ss" << true << false << "14:05:01";
        QTest::newRow("watch running") << "HH:mm:ss" << true << true << "14:05:01";
        QTest::newRow("the clock's own format")
            << "h.mm.ss 'Uhr'" << false << false << "14.05.01 Uhr";
    }
    void clockTextOnEveryTick()
    {
        QFETCH(QString, format);
        QFETCH(bool, watchMode);
        QFETCH(bool, running);
        QFETCH(QString, expected);
        m_clock->setTimeFormat(format);
        if (watchMode)
            m_watch->selectWatchMode();
        setFields(QStringLiteral("1 0 0"));
        if (running)
            m_watch->toggleRun();
        // After 1000 ms the clock reads 14:05:01.002, and the clock text shows only the whole
        // second.
        tickAfter(1000);
        QCOMPARE(m_watch->clockText().text(), expected);
        tickAfter(1000);
        // The second check asks the fake clock to format the expected time, so the test does not
        // depend on a fixed format.
        QCOMPARE(m_watch->clockText().text(), m_clock->timeText(QTime(14, 5, 2)));
    }

    // Ticks one second apart after starting a countdown.
    void countdown_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("alarms");
        QTest::addColumn<bool>("running");

        // A countdown shows 0 0 0 for one full tick before its alarm. The tick after zero raises
        // the alarm, ends the run and puts back the starting value. That is why 0 0 1 shows 0 0 1
        // again after two ticks, and why 0 1 0 alarms on tick 61 after showing zero on tick 60.
        QTest::newRow("0 0 0 alarms on the first tick") << "0 0 0" << 1 << "0 0 0" << 1 << false;
        QTest::newRow("0 0 1 shows zero first") << "0 0 1" << 1 << "0 0 0" << 0 << true;
        QTest::newRow("0 0 1 alarms on the second") << "0 0 1" << 2 << "0 0 1" << 1 << false;
        // Borrowing: one second off 1 0 0 takes an hour as 60 minutes and a minute as 60 seconds,
        // giving 0 59 59.
        QTest::newRow("1 0 0 borrows twice") << "1 0 0" << 1 << "0 59 59" << 0 << true;
        QTest::newRow("0 1 0 borrows once") << "0 1 0" << 1 << "0 0 59" << 0 << true;
        QTest::newRow("0 1 0 at zero") << "0 1 0" << 60 << "0 0 0" << 0 << true;
        QTest::newRow("0 1 0 alarms on tick 61") << "0 1 0" << 61 << "0 1 0" << 1 << false;
        QTest::newRow("ticks after the alarm") << "0 0 2" << 10 << "0 0 2" << 1 << false;
        QTest::newRow("99 59 59") << "99 59 59" << 2 << "99 59 57" << 0 << true;
        // Fields are read as numbers, so "07" counts as 7. A changed field is written back without
        // a leading zero.
        QTest::newRow("leading zeros read as numbers") << "07 00 00" << 1 << "6 59 59" << 0 << true;
        // Empty fields read as 0 0 0, so the first tick raises the alarm. The starting value that
        // comes back is all empty.
        QTest::newRow("empty fields read as 0")
            << "\"\" \"\" \"\"" << 1 << "\"\" \"\" \"\"" << 1 << false;
        // Non-numeric text reads as 0. Only fields that the tick changes are rewritten, so the
        // hours keep their "x" while "y" reads as 0 and borrows from the minute.
        QTest::newRow("text reads as 0") << "x 1 y" << 1 << "x 0 59" << 0 << true;
    }
    void countdown()
    {
        QFETCH(QString, start);
        QFETCH(int, ticks);
        QFETCH(QString, expected);
        QFETCH(int, alarms);
        QFETCH(bool, running);
        setFields(start);
        m_watch->toggleRun();
        for (int i = 0; i < ticks; ++i)
            tickAfter(1000);
        QCOMPARE(fields(), expected);
        QCOMPARE(m_alarms.size(), alarms);
        QCOMPARE(m_watch->isRunning(), running);
        // The activate caption reads Stop while running and Activate once the run has ended.
        QCOMPARE(m_watch->activateCaption().text(),
                 running ? QStringLiteral("Stop Timer") : QStringLiteral("Activate Timer"));
    }

    void idleCountdownDoesNotCount()
    {
        // toggleRun is never called, so the ticks must leave the fields alone and raise no alarm.
        setFields(QStringLiteral("0 0 5"));
        for (int i = 0; i < 3; ++i)
            tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 5"));
        QVERIFY(m_alarms.isEmpty());
    }

    void countdownAlarm()
    {
        setFields(QStringLiteral("0 0 1"));
        m_watch->toggleRun();
        tickAfter(1000);
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
        const Alarm &alarm = m_alarms.first();
        QCOMPARE(alarm.messageLine, QStringLiteral("The Timer has reached zero!"));
        // The time line gives the hour and minute at the moment of the alarm, with no seconds.
        QCOMPARE(alarm.timeLine, QStringLiteral("14:05"));
        // The run is over before the alarm shows; the fields read zero.
        QCOMPARE(alarm.fields, QStringLiteral("0 0 0"));
        QVERIFY(alarm.runMarker.isEmpty());
        QCOMPARE(alarm.activateCaption, QStringLiteral("Activate Timer"));
        // Afterwards the starting value, ready for the same countdown again.
        QCOMPARE(fields(), QStringLiteral("0 0 1"));
        // A second start from the restored value runs the same countdown again: zero on the first
        // tick, alarm on the second.
        m_watch->toggleRun();
        tickAfter(1000);
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 2);
    }

    void alarmLines_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("watchMode");
        QTest::addColumn<QString>("messageLine");
        QTest::addColumn<QString>("timeLine");
        // The message line is the user's message text if there is one, otherwise the mode's
        // sentence; a single blank counts as a message. The time line is H:mm, with no leading
        // zero on the hour, as in 9:05 and 0:00.
        QTest::newRow("timer, no message") << "14:30:00.000"
                                           << "" << false << "The Timer has reached zero!"
                                           << "14:30";
        QTest::newRow("watch, no message") << "14:30:00.000"
                                           << "" << true << "The defined time has been reached!"
                                           << "14:30";
        QTest::newRow("message") << "09:05:00.000"
                                 << "Tea!" << false << "Tea!"
                                 << "9:05";
        QTest::newRow("message of two lines") << "00:00:00.000"
                                              << "Tea\r\nnow" << true << "Tea\r\nnow"
                                              << "0:00";
        QTest::newRow("a blank is a message") << "23:59:00.000"
                                              << " " << false << " "
                                              << "23:59";
    }
    void alarmLines()
    {
        QFETCH(QString, now);
        QFETCH(QString, message);
        QFETCH(bool, watchMode);
        QFETCH(QString, messageLine);
        QFETCH(QString, timeLine);
        m_message->text().set(message);
        m_clock->setLocalNow(at(now));
        if (watchMode)
            m_watch->selectWatchMode();
        // raiseAlarm is called directly, without a run, so only the building of the two lines is
        // tested.
        m_watch->raiseAlarm(watchMode ? TimerWatch::watchSentence : TimerWatch::timerSentence);
        QCOMPARE(m_alarms.size(), 1);
        QCOMPARE(m_alarms.first().messageLine, messageLine);
        QCOMPARE(m_alarms.first().timeLine, timeLine);
    }

    void stopAndStartAgain()
    {
        setFields(QStringLiteral("0 0 5"));
        m_watch->toggleRun();
        tickAfter(1000);
        tickAfter(1000);
        // Stopped after two ticks: the fields keep 0 0 3 while the starting value stays 0 0 5, and
        // the ticks during the pause count nothing.
        m_watch->toggleRun();
        QVERIFY(!m_watch->isRunning());
        QCOMPARE(m_watch->activateCaption().text(), QStringLiteral("Activate Timer"));
        QCOMPARE(fields(), QStringLiteral("0 0 3"));
        QCOMPARE(startValue(), QStringLiteral("0 0 5"));
        tickAfter(5000);
        QCOMPARE(fields(), QStringLiteral("0 0 3"));

        // The time left becomes the new starting value, and the count starts
        // afresh with the next tick rather than making up for the pause.
        m_watch->toggleRun();
        QCOMPARE(startValue(), QStringLiteral("0 0 3"));
        // Only 10 ms after the restart, the first tick of the new run already takes a full second
        // off.
        tickAfter(10);
        QCOMPARE(fields(), QStringLiteral("0 0 2"));
        for (int i = 0; i < 3; ++i)
            tickAfter(1000);
        // From 0 0 2, the ticks give 1, then 0, then the alarm. That restores the new starting
        // value, 0 0 3.
        QCOMPARE(m_alarms.size(), 1);
        QCOMPARE(fields(), QStringLiteral("0 0 3"));
        // Reset brings back the starting value recorded at the latest start, not the earlier 0 0
        // 5.
        m_watch->resetToStart();
        QCOMPARE(fields(), QStringLiteral("0 0 3"));
    }

    void resetWhileRunning()
    {
        setFields(QStringLiteral("0 0 10"));
        m_watch->toggleRun();
        for (int i = 0; i < 3; ++i)
            tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 7"));
        // Reset during a run puts back the starting value but does not stop the run; the next tick
        // counts down from 0 0 10.
        m_watch->resetToStart();
        QCOMPARE(fields(), QStringLiteral("0 0 10"));
        QVERIFY(m_watch->isRunning());
        QCOMPARE(m_watch->activateCaption().text(), QStringLiteral("Stop Timer"));
        tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 9"));
    }

    void fieldChangedDuringRun_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("alarms");
        // Running from 0 2 0, after one tick: 0 1 59.
        QTest::newRow("seconds emptied") << "s"
                                         << ""
                                         << "0 0 59" << 0;
        // Emptied minutes read as 0. The tick only needs to change the seconds, so the minutes
        // stay empty.
        QTest::newRow("minutes emptied") << "m"
                                         << ""
                                         << "0 \"\" 58" << 0;
        // A typed field takes part in the count at once: 3 1 59 ticks to 3 1 58.
        QTest::newRow("hours typed") << "h"
                                     << "3"
                                     << "3 1 58" << 0;
        // With the minutes set to 0 there are still 59 seconds left, so the tick gives 0 0 58 and
        // no alarm.
        QTest::newRow("minutes typed 0") << "m"
                                         << "0"
                                         << "0 0 58" << 0;
    }
    void fieldChangedDuringRun()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, alarms);
        setFields(QStringLiteral("0 2 0"));
        m_watch->toggleRun();
        tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 1 59"));
        // The field is picked by its one-letter code and set directly through TextField::set, as a
        // user edit would be between ticks.
        TextField &target = field == QLatin1String("h")   ? m_watch->hoursText()
                            : field == QLatin1String("m") ? m_watch->minutesText()
                                                          : m_watch->secondsText();
        target.set(text);
        tickAfter(1000);
        QCOMPARE(fields(), expected);
        QCOMPARE(m_alarms.size(), alarms);
    }

    void emptyFieldsEndTheRun()
    {
        setFields(QStringLiteral("0 0 5"));
        m_watch->toggleRun();
        tickAfter(1000);
        // All three fields emptied in the middle of a run read as 0 0 0, so the next tick raises
        // the alarm and the starting value 0 0 5 comes back.
        setFields(QStringLiteral("\"\" \"\" \"\""));
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
        QCOMPARE(fields(), QStringLiteral("0 0 5"));
    }

    void boundsOnStart_data()
    {
        QTest::addColumn<bool>("watchMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("started");
        // On start, Timer limits hours to 0 to 99 and minutes and seconds to 0 to 59, while Watch
        // caps hours at 23. A field already within its limits keeps its exact text, leading zeros
        // and empty text included; only fields that had to be limited are rewritten.
        QTest::newRow("timer within bounds") << false << "99 59 59"
                                             << "99 59 59";
        QTest::newRow("timer above") << false << "150 75 80"
                                     << "99 59 59";
        QTest::newRow("timer below") << false << "-1 -5 -7"
                                     << "0 0 0";
        QTest::newRow("timer keeps leading zeros") << false << "05 07 00"
                                                   << "05 07 00";
        QTest::newRow("timer keeps empty texts") << false << "\"\" 3 \"\""
                                                 << "\"\" 3 \"\"";
        QTest::newRow("timer keeps 30 hours") << false << "30 0 0"
                                              << "30 0 0";
        QTest::newRow("watch hours above 23") << true << "30 10 05"
                                              << "23 10 05";
        QTest::newRow("watch 24") << true << "24 0 0"
                                  << "23 0 0";
        QTest::newRow("watch above 99") << true << "150 60 60"
                                        << "23 59 59";
        QTest::newRow("watch 23") << true << "23 59 59"
                                  << "23 59 59";
    }
    void boundsOnStart()
    {
        QFETCH(bool, watchMode);
        QFETCH(QString, typed);
        QFETCH(QString, started);
        if (watchMode)
            m_watch->selectWatchMode();
        setFields(typed);
        m_watch->toggleRun();
        // The limited fields are also the starting value. A start raises no alarm even when the
        // fields read 0 0 0.
        QCOMPARE(fields(), started);
        QCOMPARE(startValue(), started);
        QCOMPARE(m_watch->runMarker().text(), QStringLiteral("run"));
        QVERIFY(m_alarms.isEmpty());
    }

    // Operations from start-up, then the state the tab shows.
    void captionsAndButtons_data()
    {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("activate");
        QTest::addColumn<QString>("resetCaption");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<bool>("resetEnabled");
        QTest::addColumn<bool>("timerButton");
        QTest::addColumn<bool>("watchButton");
        QTest::addColumn<bool>("running");

        const QString timerReset = QStringLiteral("Reset Timer to starting value");
        const QString watchReset = QStringLiteral("Reset Watch to starting value");
        // Words used in the operations column: run toggles the run, watch and timer select the
        // mode, and tick advances one second. Timer shows unit letters as marks, Watch shows
        // centred colons, and the button for the current mode is disabled.
        QTest::newRow("start timer")
            << "run"
            << "Timer"
            << "Stop Timer" << timerReset << "[h|m|s]" << false << true << false << true << true;
        QTest::newRow("stop timer") << "run run"
                                    << "Timer"
                                    << "Activate Timer" << timerReset << "[h|m|s]" << false << true
                                    << false << true << false;
        // Reset stays disabled until some run has recorded a starting value, in either mode.
        QTest::newRow("watch mode") << "watch"
                                    << "Watch"
                                    << "Activate Watch" << watchReset << "[:|:|]" << true << false
                                    << true << false << false;
        QTest::newRow("start watch")
            << "watch run"
            << "Watch"
            << "Stop Watch" << watchReset << "[:|:|]" << true << true << true << false << true;
        // One tick into a Watch run the colons are hidden; stopping the run shows them again.
        QTest::newRow("watch blinks")
            << "watch run tick"
            << "Watch"
            << "Stop Watch" << watchReset << "[||]" << true << true << true << false << true;
        QTest::newRow("stop a blank watch")
            << "watch run tick run"
            << "Watch"
            << "Activate Watch" << watchReset << "[:|:|]" << true << true << true << false << false;
        QTest::newRow("back to timer") << "watch timer"
                                       << "Timer"
                                       << "Activate Timer" << timerReset << "[h|m|s]" << false
                                       << false << false << true << false;
        // Selecting Watch ends the running timer, so the watch is idle. Reset stays enabled
        // because a starting value exists.
        QTest::newRow("timer run, then watch")
            << "run watch"
            << "Watch"
            << "Activate Watch" << watchReset << "[:|:|]" << true << true << true << false << false;
        QTest::newRow("blank watch, then timer") << "watch run tick timer"
                                                 << "Timer"
                                                 << "Activate Timer" << timerReset << "[h|m|s]"
                                                 << false << true << false << true << false;
    }
    void captionsAndButtons()
    {
        QFETCH(QString, operations);
        QFETCH(QString, mode);
        QFETCH(QString, activate);
        QFETCH(QString, resetCaption);
        QFETCH(QString, marks);
        QFETCH(bool, centred);
        QFETCH(bool, resetEnabled);
        QFETCH(bool, timerButton);
        QFETCH(bool, watchButton);
        QFETCH(bool, running);
        // Every case starts from 1 0 0, which is far enough away that no timer reaches its alarm
        // during the listed steps; the check at the end confirms this. Operation words not listed
        // are ignored.
        setFields(QStringLiteral("1 0 0"));
        for (const QString &op : operations.split(u' ')) {
            if (op == QLatin1String("run"))
                m_watch->toggleRun();
            else if (op == QLatin1String("watch"))
                m_watch->selectWatchMode();
            else if (op == QLatin1String("timer"))
                m_watch->selectTimerMode();
            else if (op == QLatin1String("tick"))
                tickAfter(1000);
        }
        QCOMPARE(m_watch->modeText().text(), mode);
        QCOMPARE(m_watch->frameCaption().text(), mode);
        QCOMPARE(m_watch->activateCaption().text(), activate);
        QCOMPARE(m_watch->resetCaption().text(), resetCaption);
        QCOMPARE(this->marks(), marks);
        QCOMPARE(m_watch->marksCentred(), centred);
        QCOMPARE(m_watch->resetEnabled(), resetEnabled);
        QCOMPARE(m_watch->timerButtonEnabled(), timerButton);
        QCOMPARE(m_watch->watchButtonEnabled(), watchButton);
        QCOMPARE(m_watch->isRunning(), running);
        QCOMPARE(m_watch->runMarker().text(), running ? QStringLiteral("run") : QString());
        QVERIFY(m_alarms.isEmpty());
    }

    void modeSwitchFields_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("watchFields");
        // Selecting Watch fills the fields with the current time: the hour unpadded, the minutes
        // padded to two digits, and the seconds set to 00 whatever the current second is.
        QTest::newRow("afternoon") << "14:05:33.000"
                                   << "14 05 00";
        QTest::newRow("minutes from 10 on") << "09:30:59.000"
                                            << "9 30 00";
        QTest::newRow("midnight") << "00:00:59.999"
                                  << "0 00 00";
        QTest::newRow("before midnight") << "23:59:00.000"
                                         << "23 59 00";
    }
    void modeSwitchFields()
    {
        QFETCH(QString, now);
        QFETCH(QString, watchFields);
        setFields(QStringLiteral("5 6 7"));
        // This start records 5 6 7 as the starting value, which the reset at the end brings back.
        // Selecting Timer shows 0 0 0 instead.
        m_watch->toggleRun();
        m_clock->setLocalNow(at(now));
        m_watch->selectWatchMode();
        QCOMPARE(fields(), watchFields);
        m_watch->selectTimerMode();
        QCOMPARE(fields(), QStringLiteral("0 0 0"));
        // Neither switch touches the starting value.
        QCOMPARE(startValue(), QStringLiteral("5 6 7"));
        m_watch->resetToStart();
        QCOMPARE(fields(), QStringLiteral("5 6 7"));
    }

    void modeSwitchEndsRunWithoutAlarm_data()
    {
        QTest::addColumn<bool>("fromWatch");
        QTest::newRow("countdown ended by Watch") << false;
        QTest::newRow("watch ended by Timer") << true;
    }
    void modeSwitchEndsRunWithoutAlarm()
    {
        QFETCH(bool, fromWatch);
        if (fromWatch) {
            // Without the switch, the watch set for 14:05:02 would fire on the next tick; the
            // countdown from 0 0 2 would show zero on the next tick and raise its alarm on the one
            // after. The five ticks below pass both of those points.
            startWatchAt(QStringLiteral("14:05:00.002"), QStringLiteral("14 05 02"));
            tickAfter(1000);
            m_watch->selectTimerMode();
        } else {
            setFields(QStringLiteral("0 0 2"));
            m_watch->toggleRun();
            tickAfter(1000);
            m_watch->selectWatchMode();
        }
        QVERIFY(!m_watch->isRunning());
        for (int i = 0; i < 5; ++i)
            tickAfter(1000);
        QVERIFY(m_alarms.isEmpty());
        // A new run in the new mode counts from its own first tick.
        if (fromWatch) {
            setFields(QStringLiteral("0 0 3"));
            m_watch->toggleRun();
            // Only 1 ms after toggleRun, the run's first tick already counts a full second.
            tickAfter(1);
            QCOMPARE(fields(), QStringLiteral("0 0 2"));
        }
    }

    void oneAlarmPerRun_data()
    {
        QTest::addColumn<bool>("watchMode");
        QTest::newRow("countdown") << false;
        QTest::newRow("watch") << true;
    }
    void oneAlarmPerRun()
    {
        QFETCH(bool, watchMode);
        // An alarm window that lets further ticks through while it opens.
        int nested = 0;
        m_onAlarm = [&] {
            // Only the first alarm ticks again. If the nested tick raised another alarm, nested
            // would reach 2 and two alarms would be recorded.
            if (nested++ == 0)
                tickAfter(1000);
        };
        if (watchMode) {
            startWatchAt(QStringLiteral("14:05:00.002"), QStringLiteral("14 05 01"));
        } else {
            setFields(QStringLiteral("0 0 0"));
            m_watch->toggleRun();
        }
        // The countdown from 0 0 0 raises its alarm on this tick, and the watch for 14:05:01 fires
        // on the tick at 14:05:01.002. Inside the callback, the nested tick finds the run already
        // over.
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
        QCOMPARE(nested, 1);
        for (int i = 0; i < 3; ++i)
            tickAfter(1000);
        // A watch set for an hour, minute and second that come round again
        // stays idle too.
        tickAfter(qint64(86'400) * 1000);
        QCOMPARE(m_alarms.size(), 1);
    }

    // Gaps in milliseconds between ticks of a countdown started from
    // "startFields"; the first gap leads to the run's first tick.
    void countdownKeepsPace_data()
    {
        QTest::addColumn<QString>("startFields");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("alarms");

        // The count follows the time since the run's first tick, not the number of ticks. For 0 0
        // 10 with gaps of 300, 1000 and 4000 ms, the fields go 9, then 8, then 4, because the last
        // tick comes 5 seconds after the first.
        QTest::newRow("steady") << "0 0 10" << QList<int>{300, 1000, 1000} << "0 0 7" << 0;
        QTest::newRow("held up 3 seconds")
            << "0 0 10" << QList<int>{300, 1000, 4000} << "0 0 4" << 0;
        QTest::newRow("held up, then on time")
            << "0 0 10" << QList<int>{300, 1000, 4000, 1000} << "0 0 3" << 0;
        // A tick 50 ms early still counts the second that is almost due. In the 0 1 0 row, a tick
        // 200 ms before its due second shows 0 0 0 and raises no alarm.
        QTest::newRow("a hair early") << "0 0 10" << QList<int>{300, 1000, 950} << "0 0 7" << 0;
        QTest::newRow("late then early") << "0 0 10" << QList<int>{300, 1400, 600} << "0 0 7" << 0;
        QTest::newRow("two ticks in one second")
            << "0 0 10" << QList<int>{300, 1000, 500, 500} << "0 0 7" << 0;
        // 1 0 1 shows 1 0 0 on its first tick; three seconds later it has borrowed across the hour
        // and shows 0 59 57.
        QTest::newRow("borrows across a hold-up")
            << "1 0 1" << QList<int>{300, 3000} << "0 59 57" << 0;
        // A hold-up that passes the end raises one alarm and restores the starting value, however
        // long it lasts.
        QTest::newRow("held up past the end") << "0 0 3" << QList<int>{300, 10000} << "0 0 3" << 1;
        QTest::newRow("0 1 0 just before its alarm")
            << "0 1 0" << QList<int>{300, 30000, 29800} << "0 0 0" << 0;
        QTest::newRow("0 1 0 alarms 60 s after its first tick")
            << "0 1 0" << QList<int>{300, 30000, 30000} << "0 1 0" << 1;
        QTest::newRow("a night asleep")
            << "1 0 0" << QList<int>{300, 8 * 3600 * 1000} << "1 0 0" << 1;
    }
    void countdownKeepsPace()
    {
        QFETCH(QString, startFields);
        QFETCH(QList<int>, gaps);
        QFETCH(QString, expected);
        QFETCH(int, alarms);
        setFields(startFields);
        m_watch->toggleRun();
        for (int gap : gaps)
            tickAfter(gap);
        QCOMPARE(fields(), expected);
        QCOMPARE(m_alarms.size(), alarms);
        // The alarm ends the run, so the watch is running exactly when no alarm was raised.
        QCOMPARE(m_watch->isRunning(), alarms == 0);
    }

    void countdownIgnoresWallClock_data()
    {
        QTest::addColumn<qint64>("jumpMs");
        QTest::newRow("set forward an hour") << qint64(3'600'000);
        QTest::newRow("set back an hour") << qint64(-3'600'000);
    }
    void countdownIgnoresWallClock()
    {
        QFETCH(qint64, jumpMs);
        setFields(QStringLiteral("0 0 10"));
        m_watch->toggleRun();
        tickAfter(1000);
        // The countdown shows 9, 8, 7 whichever way the wall clock jumps, so the time it measures
        // is not taken from the wall clock.
        m_clock->jumpWallClock(jumpMs);
        tickAfter(1000);
        tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 7"));
    }

    void resetKeepsThePace()
    {
        setFields(QStringLiteral("0 0 10"));
        m_watch->toggleRun();
        tickAfter(1000);
        tickAfter(1000);
        // Reset from 0 0 8 back to 0 0 10. The following ticks count from there, one second per
        // elapsed second: 9 after one second, and 6 three seconds later.
        m_watch->resetToStart();
        tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 9"));
        tickAfter(3000);
        QCOMPARE(fields(), QStringLiteral("0 0 6"));
    }

    void runEndsAnchor()
    {
        setFields(QStringLiteral("0 0 1"));
        m_watch->toggleRun();
        tickAfter(1000);
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
        // After the alarm ends the run, five idle seconds pass. The new run from the restored 0 0
        // 1 shows 0 0 0 on its first tick and raises no alarm, so the idle time is not counted in.
        tickAfter(5000);
        m_watch->toggleRun();
        tickAfter(1000);
        QCOMPARE(fields(), QStringLiteral("0 0 0"));
        QCOMPARE(m_alarms.size(), 1);
    }

    // A watch started at "startAt" for "target"; ticks follow at the given
    // gaps in milliseconds. "firesAt" is the index of the tick that raises the
    // alarm, -1 for none.
    void watch_data()
    {
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<int>("firesAt");

        const QList<int> fiveSeconds{1000, 1000, 1000, 1000, 1000};
        // With ticks 1000 ms apart from 14:05:00.002, tick i lands at 14:05:0(i+1).002, so a
        // target of 14 05 03 fires on tick 2.
        QTest::newRow("match") << "14:05:00.002"
                               << "14 05 03" << fiveSeconds << 2;
        QTest::newRow("05 matches 5") << "14:05:00.002"
                                      << "14 5 3" << fiveSeconds << 2;
        QTest::newRow("single digits") << "09:05:00.002"
                                       << "9 05 03" << fiveSeconds << 2;
        // The second the run starts in counts as already past, so it never fires within the five
        // ticks. The next second fires on tick 0.
        QTest::newRow("the current second is past") << "14:05:03.002"
                                                    << "14 05 03" << fiveSeconds << -1;
        QTest::newRow("next second") << "14:05:03.002"
                                     << "14 05 04" << fiveSeconds << 0;
        QTest::newRow("other hour") << "14:05:00.002"
                                    << "15 05 03" << fiveSeconds << -1;
        QTest::newRow("other minute") << "14:05:00.002"
                                      << "14 06 03" << fiveSeconds << -1;
        // The gaps give ticks at :01, :02 and :04. Tick 2 jumps over :03 and still fires, because
        // each tick checks every second since the previous tick.
        QTest::newRow("skipped second") << "14:05:00.002"
                                        << "14 05 03" << QList<int>{1000, 1000, 2000, 1000} << 2;
        QTest::newRow("held up across the time") << "14:05:00.002"
                                                 << "14 05 03" << QList<int>{10000, 1000} << 0;
        QTest::newRow("held up short of the time")
            << "14:05:00.002"
            << "14 05 13" << QList<int>{10000, 1000, 1000, 1000} << 3;
        QTest::newRow("late tick lands on the second")
            << "14:05:00.002"
            << "14 05 02" << QList<int>{1998, 500, 1000} << 0;
        // The tick at 14:05:02.000 fires; the later tick within the same second does not fire
        // again.
        QTest::newRow("two ticks in the set second")
            << "14:05:00.002"
            << "14 05 02" << QList<int>{1000, 998, 500, 400} << 1;
        QTest::newRow("across midnight") << "23:59:58.002"
                                         << "0 00 01" << fiveSeconds << 2;
        // From 23:59:58.002, tick 1 reaches 00:00:00.002 on the next day and fires for the
        // midnight target.
        QTest::newRow("midnight itself") << "23:59:58.002"
                                         << "0 00 00" << fiveSeconds << 1;
        QTest::newRow("held up across midnight") << "23:59:58.002"
                                                 << "0 00 00" << QList<int>{4000, 1000} << 0;
        QTest::newRow("over a day asleep") << "14:05:00.002"
                                           << "14 05 03" << QList<int>{2 * 86'400'000} << 0;
        // 14:04:59 has already passed at the start, so the watch waits for the next day. Gaps of 1
        // h, 22 h and 1 h minus 2 s reach 14:04:58.002, and tick 3 at 14:04:59.002 fires.
        QTest::newRow("past today: tomorrow")
            << "14:05:00.002"
            << "14 04 59" << QList<int>{3'600'000, 22 * 3'600'000, 3'600'000 - 2000, 1000, 1000}
            << 3;
    }
    void watch()
    {
        QFETCH(QString, startAt);
        QFETCH(QString, target);
        QFETCH(QList<int>, gaps);
        QFETCH(int, firesAt);
        startWatchAt(startAt, target);
        for (int i = 0; i < gaps.size(); ++i) {
            tickAfter(gaps.at(i));
            // The alarm count is checked after every tick, so an early alarm or a second alarm
            // fails at the tick where it happens.
            QCOMPARE(m_alarms.size(), i >= firesAt && firesAt >= 0 ? 1 : 0);
            if (i == firesAt) {
                QCOMPARE(m_alarms.first().messageLine,
                         QStringLiteral("The defined time has been reached!"));
                // At the firing tick the snapshot already shows the run ended, and the colons are
                // back.
                QVERIFY(m_alarms.first().runMarker.isEmpty());
                QCOMPARE(m_alarms.first().activateCaption, QStringLiteral("Activate Watch"));
                QCOMPARE(marks(), QStringLiteral("[:|:|]"));
            }
        }
        QCOMPARE(m_watch->isRunning(), firesAt < 0);
        // The fields keep the target time.
        QCOMPARE(fields(), target);
    }

    void watchWithoutEarlierTick()
    {
        // The first tick after start-up looks back one second.
        m_clock->setLocalNow(at(QStringLiteral("14:05:00.002")));
        m_watch->selectWatchMode();
        setFields(QStringLiteral("14 05 01"));
        m_watch->toggleRun();
        // The target 14:05:01 comes one second after the start, so the first tick fires even
        // though no tick came before the start.
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
    }

    // Ticks rest from 14:05:00 to 15:00:00; a watch started after they
    // resume looks back only to the resumption.
    void watchAfterTicksRested_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("alarms");
        QTest::newRow("a time during the rest") << "14 30 00" << 0;
        QTest::newRow("the second of the resumption") << "15 00 00" << 0;
        QTest::newRow("the next second") << "15 00 01" << 1;
    }
    void watchAfterTicksRested()
    {
        QFETCH(QString, target);
        QFETCH(int, alarms);
        // The last tick before the rest, at 14:05:00.002.
        m_watch->tick();
        m_clock->setLocalNow(at(QStringLiteral("15:00:00.500")));
        m_watch->resumeTicks();
        QCOMPARE(m_watch->clockText().text(), m_clock->timeText(QTime(15, 0, 0)));
        m_watch->selectWatchMode();
        setFields(target);
        m_watch->toggleRun();
        // 502 ms after the resumption the clock reads 15:00:01.002, so only the 15 00 01 row
        // fires.
        tickAfter(502);
        QCOMPARE(m_alarms.size(), alarms);
    }

    void watchAndWallClockSetBack_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("ticksToAlarm");
        // The watch is set to 14:05:03.
        QTest::newRow("back across the time") << "14:05:10.002"
                                              << "14:04:00.002" << 63;
        QTest::newRow("back onto the time") << "14:05:10.002"
                                            << "14:05:03.002" << -1;
        QTest::newRow("back to just before") << "14:05:10.002"
                                             << "14:05:02.002" << 1;
    }
    void watchAndWallClockSetBack()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, ticksToAlarm);
        startWatchAt(from, QStringLiteral("14 05 03"));
        m_clock->setLocalNow(at(to));
        // The tick right after the jump raises nothing, in every row.
        m_watch->tick();
        QCOMPARE(m_alarms.size(), 0);
        if (ticksToAlarm < 0) {
            for (int i = 0; i < 5; ++i)
                tickAfter(1000);
            QCOMPARE(m_alarms.size(), 0);
            return;
        }
        // ticksToAlarm minus one silent ticks, then the single tick that fires.
        for (int i = 1; i < ticksToAlarm; ++i)
            tickAfter(1000);
        QCOMPARE(m_alarms.size(), 0);
        tickAfter(1000);
        QCOMPARE(m_alarms.size(), 1);
    }

    void watchWithImpossibleTime_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds 75") << "s"
                                    << "75";
        QTest::newRow("hours 24") << "h"
                                  << "24";
        QTest::newRow("fraction") << "m"
                                  << "5.5";
    }
    void watchWithImpossibleTime()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        startWatchAt(QStringLiteral("14:05:00.002"), QStringLiteral("14 05 03"));
        // Typed during the run: the bounds of a start do not apply.
        TextField &target = field == QLatin1String("h")   ? m_watch->hoursText()
                            : field == QLatin1String("m") ? m_watch->minutesText()
                                                          : m_watch->secondsText();
        target.set(text);
        tickAfter(1000);
        // Thirty steps of one hour each cover more than a day, so any time that can be reached
        // would have come round. The watch stays running and silent.
        for (int i = 0; i < 30; ++i)
            tickAfter(3'600'000);
        QVERIFY(m_alarms.isEmpty());
        QVERIFY(m_watch->isRunning());
    }

    void blink()
    {
        // The target is almost an hour away, so the blink can be watched without an alarm ending
        // the run.
        startWatchAt(QStringLiteral("14:05:00.002"), QStringLiteral("15 00 00"));
        QCOMPARE(marks(), QStringLiteral("[:|:|]"));
        const QStringList expected{QStringLiteral("[||]"), QStringLiteral("[:|:|]"),
                                   QStringLiteral("[||]")};
        for (const QString &step : expected) {
            tickAfter(1000);
            QCOMPARE(marks(), step);
        }
        // Held-up ticks still change the colons once each.
        tickAfter(5000);
        QCOMPARE(marks(), QStringLiteral("[:|:|]"));
        // Stopping shows the colons, whichever way the blink left them.
        tickAfter(1000);
        QCOMPARE(marks(), QStringLiteral("[||]"));
        m_watch->toggleRun();
        QCOMPARE(marks(), QStringLiteral("[:|:|]"));
        tickAfter(1000);
        QCOMPARE(marks(), QStringLiteral("[:|:|]"));
    }

    void blinkLeavesOtherMarks()
    {
        startWatchAt(QStringLiteral("14:05:00.002"), QStringLiteral("15 00 00"));
        // A mark whose text is not a colon is left as it is by the blink; only the colon marks are
        // hidden.
        m_watch->hourMark().set(QStringLiteral("h"));
        tickAfter(1000);
        QCOMPARE(marks(), QStringLiteral("[h||]"));
    }

    void runStatus_data()
    {
        QTest::addColumn<bool>("watchMode");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("expected");
        // A ticks value of -1 means the run is never started. A running timer shows its fields as
        // H:MM:SS left, read as numbers, so 12 0 5 after six ticks gives 11:59:59. A running watch
        // shows its set time with two-digit minutes and seconds. An idle or ended run shows
        // nothing.
        QTest::newRow("timer idle") << false << "0 5 0" << -1 << "";
        QTest::newRow("timer started") << false << "0 5 0" << 0 << "Timer: 0:05:00 left";
        QTest::newRow("timer running") << false << "0 5 0" << 1 << "Timer: 0:04:59 left";
        QTest::newRow("timer hours") << false << "12 0 5" << 6 << "Timer: 11:59:59 left";
        QTest::newRow("timer ended") << false << "0 0 1" << 2 << "";
        QTest::newRow("watch idle") << true << "14 5 0" << -1 << "";
        QTest::newRow("watch running") << true << "14 5 0" << 1 << "Watch at 14:05:00";
        QTest::newRow("watch leading zeros") << true << "7 05 09" << 1 << "Watch at 7:05:09";
    }
    void runStatus()
    {
        QFETCH(bool, watchMode);
        QFETCH(QString, start);
        QFETCH(int, ticks);
        QFETCH(QString, expected);
        if (watchMode)
            m_watch->selectWatchMode();
        setFields(start);
        if (ticks >= 0)
            m_watch->toggleRun();
        for (int i = 0; i < ticks; ++i)
            tickAfter(1000);
        QCOMPARE(m_watch->runStatus(), expected);
    }

    void runStatusSignal()
    {
        QSignalSpy spy(m_watch.get(), &TimerWatch::runStatusChanged);
        setFields(QStringLiteral("0 0 3"));
        // Setting fields while idle emits nothing; starting emits once.
        QCOMPARE(spy.count(), 0);
        m_watch->toggleRun();
        QCOMPARE(spy.count(), 1);
        // One signal per tick, for the end result of the tick only.
        QStringList seen;
        // The lambda reads runStatus when each signal arrives, so it records the value at the end
        // of each tick. The fourth tick raises the alarm and ends the run, which leaves the status
        // empty.
        connect(m_watch.get(), &TimerWatch::runStatusChanged, this,
                [&] { seen.append(m_watch->runStatus()); });
        for (int i = 0; i < 4; ++i)
            tickAfter(1000);
        QCOMPARE(seen, (QStringList{QStringLiteral("Timer: 0:00:02 left"),
                                    QStringLiteral("Timer: 0:00:01 left"),
                                    QStringLiteral("Timer: 0:00:00 left"), QString()}));
        // A field edited by the user during a run changes it at once.
        m_watch->toggleRun();
        seen.clear();
        // After the restart from 0 0 3, setting the seconds emits once with the edited value.
        m_watch->secondsText().set(QStringLiteral("9"));
        QCOMPARE(seen, QStringList{QStringLiteral("Timer: 0:00:09 left")});
        // Stopping emits once more, with an empty status.
        m_watch->toggleRun();
        QCOMPARE(seen.last(), QString());
    }

    void stateChangedSignal()
    {
        QSignalSpy spy(m_watch.get(), &TimerWatch::stateChanged);
        tickAfter(1000);
        setFields(QStringLiteral("0 0 3"));
        QCOMPARE(spy.count(), 0);
        m_watch->toggleRun(); // Reset becomes available
        QCOMPARE(spy.count(), 1);
        tickAfter(1000);
        // Stopping leaves the mode, the buttons and Reset as they were, so no signal is emitted.
        m_watch->toggleRun();
        QCOMPARE(spy.count(), 1);
        m_watch->selectWatchMode(); // buttons and alignment, in one signal
        QCOMPARE(spy.count(), 2);
        // In the Watch run and its tick, Reset is already enabled and the buttons do not change,
        // so the count stays at 2.
        m_watch->toggleRun();
        tickAfter(1000);
        QCOMPARE(spy.count(), 2);
        m_watch->selectTimerMode();
        QCOMPARE(spy.count(), 3);
    }
};

// Makes a main() without a GUI for this test class. The moc include compiles the meta-object code
// for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestTimerWatch)
#include "tst_TimerWatch.moc"
