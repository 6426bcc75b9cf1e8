#pragma once

#include "TextField.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class MessageText;

// The engine of the "Quiltick" tab: the live clock, the countdown ("Timer"
// mode) and the time-of-day alarm ("Watch" mode) on one set of hours, minutes
// and seconds texts. Its whole state is the texts the tab shows plus four
// enabled/alignment flags. Numbers are read with NumberText::parse and written
// with NumberText::format.
//
// tick() runs once a second. A countdown counts seconds of the monotonic clock
// from the run's first tick, so a late or missed tick is made up for and the
// countdown never runs slow. A watch fires when its time of day lies between
// the previous tick and this one, so a skipped second does not cost a day.
// Every run raises at most one alarm; a mode switch ends a run without one.
class TimerWatch : public QObject
{
    Q_OBJECT
public:
    using ShowAlarm = std::function<void(const QString &messageLine, const QString &timeLine)>;

    static inline const QString timerMode = QStringLiteral("Timer");
    static inline const QString watchMode = QStringLiteral("Watch");
    static inline const QString running = QStringLiteral("run");
    static inline const QString timerSentence = QStringLiteral("The Timer has reached zero!");
    static inline const QString watchSentence =
        QStringLiteral("The defined time has been reached!");

    TimerWatch(Clock &clock, MessageText &message, ShowAlarm showAlarm,
               QLocale locale = QLocale::system(), QObject *parent = nullptr);

    // The texts. Views observe them and pass user edits of the three time
    // fields to set(); the others are written by the engine only.
    TextField &modeText() { return m_modeText; }
    TextField &runMarker() { return m_runMarker; }
    TextField &hoursText() { return m_hoursText; }
    TextField &minutesText() { return m_minutesText; }
    TextField &secondsText() { return m_secondsText; }
    TextField &startHours() { return m_startHours; }
    TextField &startMinutes() { return m_startMinutes; }
    TextField &startSeconds() { return m_startSeconds; }
    TextField &hourMark() { return m_hourMark; }
    TextField &minuteMark() { return m_minuteMark; }
    TextField &secondMark() { return m_secondMark; }
    TextField &clockText() { return m_clockText; }
    TextField &activateCaption() { return m_activateCaption; }
    TextField &resetCaption() { return m_resetCaption; }
    TextField &frameCaption() { return m_frameCaption; }

    const TextField &modeText() const { return m_modeText; }
    const TextField &runMarker() const { return m_runMarker; }
    const TextField &hoursText() const { return m_hoursText; }
    const TextField &minutesText() const { return m_minutesText; }
    const TextField &secondsText() const { return m_secondsText; }
    const TextField &startHours() const { return m_startHours; }
    const TextField &startMinutes() const { return m_startMinutes; }
    const TextField &startSeconds() const { return m_startSeconds; }
    const TextField &hourMark() const { return m_hourMark; }
    const TextField &minuteMark() const { return m_minuteMark; }
    const TextField &secondMark() const { return m_secondMark; }
    const TextField &clockText() const { return m_clockText; }
    const TextField &activateCaption() const { return m_activateCaption; }
    const TextField &resetCaption() const { return m_resetCaption; }
    const TextField &frameCaption() const { return m_frameCaption; }

    bool isRunning() const { return m_runMarker.text() == running; }
    bool isWatchMode() const { return m_modeText.text() == watchMode; }
    // The hour and minute marks are centred in Watch mode, left-aligned otherwise.
    bool marksCentred() const { return m_marksCentred; }
    bool resetEnabled() const { return m_resetEnabled; }
    bool timerButtonEnabled() const { return m_timerButtonEnabled; }
    bool watchButtonEnabled() const { return m_watchButtonEnabled; }

    // "Timer: 0:04:59 left" while a countdown runs, "Watch at 14:05:00" while a
    // watch runs, otherwise empty. For the tray icon's tooltip.
    QString runStatus() const;

    const QLocale &locale() const { return m_locale; }

    void tick();
    // Ticks may rest while nothing runs and nobody sees the clock. When they
    // resume, the clock shows the time at once, and the rest counts as no
    // time a watch could have fired in, since no watch ran during it.
    void resumeTicks();
    void toggleRun();
    void resetToStart();
    void selectTimerMode();
    void selectWatchMode();
    void raiseAlarm(const QString &defaultSentence);

signals:
    // A flag changed: marksCentred, resetEnabled or one of the mode buttons.
    void stateChanged();
    void runStatusChanged();

private:
    struct Flags
    {
        bool marksCentred, resetEnabled, timerButtonEnabled, watchButtonEnabled;
        bool operator==(const Flags &) const = default;
    };
    class Batch;

    double parse(const TextField &field) const;
    QString format(double value) const;
    void countdown(qint64 nowMs);
    // One second off the fields; returns false once the run has ended.
    bool countdownStep();
    void watchStep(const QDateTime &previous, const QDateTime &now);
    void endRun();
    Flags flags() const;
    void notify();

    Clock &m_clock;
    MessageText &m_message;
    ShowAlarm m_showAlarm;
    QLocale m_locale;

    TextField m_modeText, m_runMarker;
    TextField m_hoursText, m_minutesText, m_secondsText;
    TextField m_startHours, m_startMinutes, m_startSeconds;
    TextField m_hourMark, m_minuteMark, m_secondMark;
    TextField m_clockText, m_activateCaption, m_resetCaption, m_frameCaption;

    bool m_marksCentred = false;
    bool m_resetEnabled = false;
    bool m_timerButtonEnabled = false;
    bool m_watchButtonEnabled = true;

    // The countdown's anchor: the monotonic time of the run's first tick and
    // the steps applied since.
    std::optional<qint64> m_firstTickMs;
    qint64 m_stepsApplied = 0;
    std::optional<QDateTime> m_previousTick;

    int m_batchDepth = 0;
    Flags m_notifiedFlags;
    QString m_notifiedStatus;
};
