#include "SecondTicker.h"

#include "Clock.h"

SecondTicker::SecondTicker(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would land before the
    // second it is meant for.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Re-armed first, so a tick handler may stop the ticker.
        arm();
        emit tick();
    });
}

void SecondTicker::start()
{
    arm();
}

void SecondTicker::stop()
{
    m_timer.stop();
}

int SecondTicker::delayToNextSecond(const QTime &now)
{
    if (!now.isValid())
        return 1000 + marginMs;
    return 1000 - now.msec() + marginMs;
}

void SecondTicker::arm()
{
    m_timer.start(delayToNextSecond(m_clock.localNow().time()));
}
