#pragma once

#include <QObject>
#include <QTime>
#include <QTimer>

class Clock;

// Emits tick() once a second, just after each second of the wall clock
// begins, so the clock text changes with the seconds of other clocks on the
// screen. Each shot is armed afresh from the time of day, so drift and wall
// clock changes do not accumulate.
class SecondTicker : public QObject
{
    Q_OBJECT
public:
    // A tick lands this long after the second begins, never just before it.
    static constexpr int marginMs = 2;

    explicit SecondTicker(Clock &clock, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // Milliseconds from the given time of day to just after the next second.
    static int delayToNextSecond(const QTime &now);

signals:
    void tick();

private:
    void arm();

    Clock &m_clock;
    QTimer m_timer;
};
