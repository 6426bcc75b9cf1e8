#pragma once

#include "Clock.h"

#include <QLocale>

// The system's clocks and the user's time format.
class QtClock : public Clock
{
public:
    explicit QtClock(const QLocale &locale = QLocale::system());

    // CLOCK_BOOTTIME: it goes on counting through suspend.
    qint64 monotonicMs() const override;
    QDateTime localNow() const override;
    QString timeText(const QTime &time) const override;

    // The locale's long time format without its zone letters (t to tttt) and
    // the blanks or separators that stand next to them.
    static QString timeFormatWithoutZone(const QString &longFormat);

private:
    QLocale m_locale;
    QString m_format;
};
