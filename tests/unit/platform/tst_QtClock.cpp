/*
 * Checks QtClock: removing the time-zone field from a locale's long time format, locale-dependent
 * time text, a monotonic millisecond counter and the local current time. Each _data slot builds
 * rows that the slot of the same name without the suffix fetches by column name and type, so both
 * must agree.
 */
#include "QtClock.h"

#include <QTest>

class TestQtClock : public QObject
{
    Q_OBJECT
private slots:
    // The zone ('t' or 'tttt') is removed together with its brackets and one adjoining space,
    // wherever it stands. Quoted text, a doubled quote, a dot after quoted text and non-Latin
    // separator letters all stay. A format that is only a zone, or an empty one, falls back to
    // HH:mm:ss.
    void timeFormatWithoutZone_data()
    {
        QTest::addColumn<QString>("longFormat");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zone after") << "HH:mm:ss t"
                                    << "HH:mm:ss";
        QTest::newRow("after AM/PM") << "h:mm:ss AP t"
                                     << "h:mm:ss AP";
        QTest::newRow("quoted word") << "HH.mm.ss 'Uhr' t"
                                     << "HH.mm.ss 'Uhr'";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
        QTest::newRow("long zone name") << "HH:mm:ss tttt"
                                        << "HH:mm:ss";
        QTest::newRow("zone in brackets") << "H:mm:ss (t)"
                                          << "H:mm:ss";
        QTest::newRow("bracketed zone first") << "(t) H:mm:ss"
                                              << "H:mm:ss";
        QTest::newRow("zone in the middle") << "HH:mm:ss t 'Uhr'"
                                            << "HH:mm:ss 'Uhr'";
        QTest::newRow("abbreviation point stays") << "H:mm:ss 'ч'. t"
                                                  << "H:mm:ss 'ч'.";
        QTest::newRow("letters as separators") << "H時mm分ss秒 t"
                                               << "H時mm分ss秒";
        // Quoted letters are literal text, so only the unquoted 't' counts as the zone.
        QTest::newRow("quoted t is text") << "HH:mm:ss 'at' t"
                                          << "HH:mm:ss 'at'";
        QTest::newRow("escaped quote") << "HH:mm:ss 'o''clock' t"
                                       << "HH:mm:ss 'o''clock'";
        QTest::newRow("zone alone") << "t"
                                    << "HH:mm:ss";
        QTest::newRow("empty") << ""
                               << "HH:mm:ss";
    }
    void timeFormatWithoutZone()
    {
        QFETCH(QString, longFormat);
        QFETCH(QString, expected);
        QCOMPARE(QtClock::timeFormatWithoutZone(longFormat), expected);
    }

    // None of the expected texts carries a zone. Finnish midnight shows an unpadded hour and dots:
    // 0.00.00.
    void timeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German") << "de_DE" << QTime(14, 5, 33) << "14:05:33";
        QTest::newRow("US English") << "en_US" << QTime(14, 5, 33) << "2:05:33 PM";
        QTest::newRow("Chinese, zone first") << "zh_CN" << QTime(9, 5, 3) << "09:05:03";
        QTest::newRow("Finnish") << "fi_FI" << QTime(0, 0, 0) << "0.00.00";
    }
    void timeText()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        const QtClock clock{QLocale(locale)};
        QCOMPARE(clock.timeText(time), expected);
    }

    // This only requires a positive start and, within 5000 ms of polling, a larger reading. It
    // checks the direction of the counter, not its rate.
    void monotonicMsMoves()
    {
        const QtClock clock;
        const qint64 start = clock.monotonicMs();
        QVERIFY(start > 0);
        QTRY_VERIFY_WITH_TIMEOUT(clock.monotonicMs() > start, 5000);
    }

    void localNowIsTheLocalTime()
    {
        const QtClock clock;
        // before is read first, so the clock's value must not be earlier than it. The spec check
        // rules out UTC or offset results.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = clock.localNow();
        QCOMPARE(now.timeSpec(), Qt::LocalTime);
        QVERIFY(now >= before);
    }
};

QTEST_GUILESS_MAIN(TestQtClock)
#include "tst_QtClock.moc"
