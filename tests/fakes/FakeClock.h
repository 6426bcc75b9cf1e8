#pragma once

#include "Clock.h"

// A clock that moves only when told. advance() moves the monotonic count and
// the wall clock together, as real time does; jumpWallClock() moves the wall
// clock alone, as a manual setting or a time-zone change does.
class FakeClock : public Clock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2024, 5, 14), QTime(14, 5, 0),
                                                          Qt::UTC))
        : m_local(start)
    {
    }

    qint64 monotonicMs() const override { return m_monotonicMs; }
    QDateTime localNow() const override { return m_local; }
    QString timeText(const QTime &time) const override { return time.toString(m_timeFormat); }

    void advanceMs(qint64 ms)
    {
        m_monotonicMs += ms;
        m_local = m_local.addMSecs(ms);
    }
    void advance(int seconds) { advanceMs(qint64(seconds) * 1000); }
    void jumpWallClock(qint64 ms) { m_local = m_local.addMSecs(ms); }
    // Sets the wall clock alone.
    void setLocalNow(const QDateTime &now) { m_local = now; }
    void setTimeFormat(const QString &format) { m_timeFormat = format; }

private:
    qint64 m_monotonicMs = 1'000'000;
    QDateTime m_local;
    QString m_timeFormat = QStringLiteral("HH:mm:ss");
};
