#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// The time as the models see it: a monotonic count for measuring runs and the
// local date and time of day for the clock and the watch.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds from an arbitrary origin. It keeps counting while the
    // machine sleeps and never jumps with the wall clock.
    virtual qint64 monotonicMs() const = 0;
    // The local date and time of day, to the millisecond.
    virtual QDateTime localNow() const = 0;
    // The locale's text for a time of day, with seconds and without a zone.
    virtual QString timeText(const QTime &time) const = 0;
};
