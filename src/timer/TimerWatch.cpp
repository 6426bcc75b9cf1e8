#include "TimerWatch.h"

#include "Clock.h"
#include "Logging.h"
#include "MessageText.h"
#include "NumberText.h"

#include <algorithm>

namespace {

// A tick may arrive a little before its second is complete; this much early
// still counts as the full second.
constexpr qint64 earlyTickMs = 100;

QDateTime wholeSecond(const QDateTime &time)
{
    return time.addMSecs(-time.time().msec());
}

// A value in whole units for the tooltip; texts beyond any sensible range are
// clamped so the conversion stays defined.
long long whole(double value)
{
    return static_cast<long long>(std::clamp(value, -1e9, 1e9));
}

QString clockTime(double hours, double minutes, double seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(whole(hours))
        .arg(whole(minutes), 2, 10, QLatin1Char('0'))
        .arg(whole(seconds), 2, 10, QLatin1Char('0'));
}

// A time of day from three numbers, or none when one is not a whole number
// within its range: such a watch can never match the clock.
std::optional<QTime> timeOfDay(double hours, double minutes, double seconds)
{
    const auto isWhole = [](double v, int top) { return v >= 0 && v <= top && v == int(v); };
    if (!isWhole(hours, 23) || !isWhole(minutes, 59) || !isWhole(seconds, 59))
        return std::nullopt;
    return QTime(int(hours), int(minutes), int(seconds));
}

} // namespace

// Collects the notifications of one operation, so views and the tooltip see
// its end result rather than the steps in between.
class TimerWatch::Batch
{
public:
    explicit Batch(TimerWatch &watch) : m_watch(watch) { ++m_watch.m_batchDepth; }
    ~Batch()
    {
        if (--m_watch.m_batchDepth == 0)
            m_watch.notify();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    TimerWatch &m_watch;
};

TimerWatch::TimerWatch(Clock &clock, MessageText &message, ShowAlarm showAlarm, QLocale locale,
                       QObject *parent)
    : QObject(parent), m_clock(clock), m_message(message), m_showAlarm(std::move(showAlarm)),
      m_locale(std::move(locale))
{
    m_modeText.set(timerMode);
    m_hoursText.set(QStringLiteral("0"));
    m_minutesText.set(QStringLiteral("0"));
    m_secondsText.set(QStringLiteral("0"));
    m_hourMark.set(QStringLiteral("h"));
    m_minuteMark.set(QStringLiteral("m"));
    m_secondMark.set(QStringLiteral("s"));
    m_activateCaption.set(QStringLiteral("Activate Timer"));
    m_resetCaption.set(QStringLiteral("Reset Timer to starting value"));
    m_frameCaption.set(timerMode);

    // A user edit of a time field changes the tooltip of a running timer.
    for (TextField *field :
         {&m_modeText, &m_runMarker, &m_hoursText, &m_minutesText, &m_secondsText})
        field->setReaction([this] { notify(); });

    m_notifiedFlags = flags();
    m_notifiedStatus = runStatus();
}

double TimerWatch::parse(const TextField &field) const
{
    // A number beyond a double reads as 0, like any other text that is no number.
    return NumberText::parse(field.text()).value_or(0.0);
}

QString TimerWatch::format(double value) const
{
    return NumberText::format(value, m_locale);
}

QString TimerWatch::runStatus() const
{
    if (!isRunning())
        return {};
    const QString time = clockTime(parse(m_hoursText), parse(m_minutesText), parse(m_secondsText));
    if (m_modeText.text() == timerMode)
        return QStringLiteral("Timer: %1 left").arg(time);
    if (m_modeText.text() == watchMode)
        return QStringLiteral("Watch at %1").arg(time);
    return {};
}

void TimerWatch::tick()
{
    Batch batch(*this);
    const QDateTime now = m_clock.localNow();
    const qint64 nowMs = m_clock.monotonicMs();
    m_clockText.set(m_clock.timeText(now.time()));

    const QDateTime previous = m_previousTick.value_or(now.addSecs(-1));
    m_previousTick = now;

    if (m_modeText.text() == timerMode)
        countdown(nowMs);
    else if (m_modeText.text() == watchMode)
        watchStep(previous, now);
}

void TimerWatch::resumeTicks()
{
    Batch batch(*this);
    const QDateTime now = m_clock.localNow();
    m_clockText.set(m_clock.timeText(now.time()));
    m_previousTick = now;
}

void TimerWatch::countdown(qint64 nowMs)
{
    if (!isRunning())
        return;
    // Steps are owed by the monotonic time since the run's first tick, so a
    // tick held up by a busy or sleeping machine is made up for by the next.
    qint64 owed = 1;
    if (!m_firstTickMs) {
        m_firstTickMs = nowMs;
        m_stepsApplied = 0;
    } else {
        const qint64 elapsed = std::max<qint64>(0, nowMs - *m_firstTickMs);
        owed = std::max<qint64>(0, (elapsed + earlyTickMs) / 1000 + 1 - m_stepsApplied);
        if (owed > 1)
            qCInfo(lcTimer) << "a tick came" << owed - 1 << "s late; the countdown catches up";
    }
    for (qint64 i = 0; i < owed; ++i) {
        ++m_stepsApplied;
        if (!countdownStep())
            break;
    }
}

bool TimerWatch::countdownStep()
{
    if (!isRunning())
        return false;
    m_secondsText.set(format(parse(m_secondsText) - 1));
    if (parse(m_secondsText) < 0) {
        m_secondsText.set(QStringLiteral("59"));
        m_minutesText.set(format(parse(m_minutesText) - 1));
    }
    if (parse(m_minutesText) < 0) {
        m_minutesText.set(QStringLiteral("59"));
        m_hoursText.set(format(parse(m_hoursText) - 1));
    }
    if (parse(m_hoursText) >= 0)
        return true;

    endRun();
    m_secondsText.set(QStringLiteral("0"));
    m_hoursText.set(QStringLiteral("0"));
    m_minutesText.set(QStringLiteral("0"));
    raiseAlarm(timerSentence);
    // Ready for another run of the same length.
    m_hoursText.set(m_startHours.text());
    m_minutesText.set(m_startMinutes.text());
    m_secondsText.set(m_startSeconds.text());
    return false;
}

void TimerWatch::watchStep(const QDateTime &previous, const QDateTime &now)
{
    if (!isRunning())
        return;
    const auto blink = [](TextField &mark) {
        if (mark.text() == QLatin1String(":"))
            mark.set(QString());
        else if (mark.isEmpty())
            mark.set(QStringLiteral(":"));
    };
    blink(m_hourMark);
    blink(m_minuteMark);

    const auto target = timeOfDay(parse(m_hoursText), parse(m_minutesText), parse(m_secondsText));
    if (!target)
        return;
    // The set time fires when it falls after the previous tick's second and
    // no later than this tick's, so a second that no tick landed in still
    // counts. A wall clock set back fires nothing.
    const QDateTime from = wholeSecond(previous);
    const QDateTime to = wholeSecond(now);
    if (to <= from)
        return;
    QDateTime next = from;
    next.setTime(*target);
    if (!next.isValid() || next <= from) {
        next = from.addDays(1);
        next.setTime(*target);
    }
    if (!next.isValid() || next > to)
        return;

    m_hourMark.set(QStringLiteral(":"));
    m_minuteMark.set(QStringLiteral(":"));
    endRun();
    raiseAlarm(watchSentence);
}

void TimerWatch::endRun()
{
    m_runMarker.set(QString());
    m_activateCaption.set(QStringLiteral("Activate ") + m_modeText.text());
    m_firstTickMs.reset();
}

void TimerWatch::raiseAlarm(const QString &defaultSentence)
{
    const QString message = m_message.text().text();
    const QTime now = m_clock.localNow().time();
    const QString timeLine =
        QStringLiteral("%1:%2").arg(now.hour()).arg(now.minute(), 2, 10, QLatin1Char('0'));
    qCDebug(lcTimer) << "alarm:" << defaultSentence;
    if (m_showAlarm)
        m_showAlarm(message.isEmpty() ? defaultSentence : message, timeLine);
}

void TimerWatch::toggleRun()
{
    Batch batch(*this);
    m_firstTickMs.reset();
    if (!m_runMarker.isEmpty()) {
        m_runMarker.set(QString());
        m_activateCaption.set(QStringLiteral("Activate ") + m_modeText.text());
        m_resetEnabled = true;
        if (m_modeText.text() == watchMode) {
            // A blink may have left a colon empty.
            m_hourMark.set(QStringLiteral(":"));
            m_minuteMark.set(QStringLiteral(":"));
        }
        return;
    }

    m_runMarker.set(running);
    m_activateCaption.set(QStringLiteral("Stop ") + m_modeText.text());
    if (parse(m_secondsText) < 0)
        m_secondsText.set(QStringLiteral("0"));
    if (parse(m_minutesText) < 0)
        m_minutesText.set(QStringLiteral("0"));
    if (parse(m_hoursText) < 0)
        m_hoursText.set(QStringLiteral("0"));
    if (parse(m_secondsText) > 59)
        m_secondsText.set(QStringLiteral("59"));
    if (parse(m_minutesText) > 59)
        m_minutesText.set(QStringLiteral("59"));
    if (parse(m_hoursText) > 99)
        m_hoursText.set(QStringLiteral("99"));
    if (m_modeText.text() == watchMode && parse(m_hoursText) > 23)
        m_hoursText.set(QStringLiteral("23"));
    m_startHours.set(m_hoursText.text());
    m_startMinutes.set(m_minutesText.text());
    m_startSeconds.set(m_secondsText.text());
    m_resetEnabled = true;
}

void TimerWatch::resetToStart()
{
    Batch batch(*this);
    m_hoursText.set(m_startHours.text());
    m_minutesText.set(m_startMinutes.text());
    m_secondsText.set(m_startSeconds.text());
}

void TimerWatch::selectTimerMode()
{
    Batch batch(*this);
    m_runMarker.set(QString());
    m_firstTickMs.reset();
    m_timerButtonEnabled = false;
    m_watchButtonEnabled = true;
    m_activateCaption.set(QStringLiteral("Activate Timer"));
    m_resetCaption.set(QStringLiteral("Reset Timer to starting value"));
    m_frameCaption.set(timerMode);
    m_modeText.set(timerMode);
    m_hourMark.set(QStringLiteral("h"));
    m_minuteMark.set(QStringLiteral("m"));
    m_secondMark.set(QStringLiteral("s"));
    m_marksCentred = false;
    m_hoursText.set(QStringLiteral("0"));
    m_minutesText.set(QStringLiteral("0"));
    m_secondsText.set(QStringLiteral("0"));
}

void TimerWatch::selectWatchMode()
{
    Batch batch(*this);
    m_runMarker.set(QString());
    m_firstTickMs.reset();
    m_watchButtonEnabled = false;
    m_timerButtonEnabled = true;
    m_activateCaption.set(QStringLiteral("Activate Watch"));
    m_resetCaption.set(QStringLiteral("Reset Watch to starting value"));
    m_frameCaption.set(watchMode);
    m_modeText.set(watchMode);
    const QTime now = m_clock.localNow().time();
    m_hoursText.set(QString::number(now.hour()));
    m_minutesText.set(QString::number(now.minute()));
    m_secondsText.set(QStringLiteral("00"));
    if (parse(m_minutesText) < 10)
        m_minutesText.set(QLatin1Char('0') + format(parse(m_minutesText)));
    if (parse(m_secondsText) < 10)
        m_secondsText.set(QLatin1Char('0') + format(parse(m_secondsText)));
    m_hourMark.set(QStringLiteral(":"));
    m_minuteMark.set(QStringLiteral(":"));
    m_secondMark.set(QString());
    m_marksCentred = true;
}

TimerWatch::Flags TimerWatch::flags() const
{
    return {m_marksCentred, m_resetEnabled, m_timerButtonEnabled, m_watchButtonEnabled};
}

void TimerWatch::notify()
{
    if (m_batchDepth > 0)
        return;
    const Flags now = flags();
    if (now != m_notifiedFlags) {
        m_notifiedFlags = now;
        emit stateChanged();
    }
    const QString status = runStatus();
    if (status != m_notifiedStatus) {
        m_notifiedStatus = status;
        emit runStatusChanged();
    }
}
