/*
 * Unit tests for SecondTicker, which emits tick about once a second, timed from the clock it is
 * given. delayToNextSecond gives the milliseconds to 2 ms past the next whole second, and start
 * and stop switch isActive.
 */
#include "FakeClock.h"
#include "SecondTicker.h"

#include <QSignalSpy>
#include <QTest>

class TestSecondTicker : public QObject
{
    Q_OBJECT
private slots:
    void delayToNextSecond_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("delay");
        // 1000 - 0 + 2 = 1002; each row is 1002 minus the milliseconds.
        QTest::newRow("on the second") << QTime(14, 5, 0, 0) << 1002;
        QTest::newRow("just after") << QTime(14, 5, 0, 2) << 1000;
        QTest::newRow("half way") << QTime(14, 5, 0, 500) << 502;
        QTest::newRow("just before") << QTime(14, 5, 0, 999) << 3;
        QTest::newRow("before midnight") << QTime(23, 59, 59, 990) << 12;
        QTest::newRow("midnight") << QTime(0, 0) << 1002;
        // An invalid time gets the same delay as a time exactly on the second.
        QTest::newRow("no time") << QTime() << 1002;
    }
    void delayToNextSecond()
    {
        QFETCH(QTime, now);
        QFETCH(int, delay);
        QCOMPARE(SecondTicker::delayToNextSecond(now), delay);
    }

    void ticksUntilStopped()
    {
        // Each tick finds the clock 5 ms before its next second, so the
        // ticker, re-armed from the clock each time, comes back quickly.
        FakeClock clock(QDateTime(QDate(2024, 5, 14), QTime(14, 5, 0, 995), Qt::UTC));
        // At 995 ms, each wait is 1002 - 995 = 7 ms, since every tick moves the clock one second
        // on.
        SecondTicker ticker(clock);
        int ticks = 0;
        // Stopping from inside the third tick must leave the ticker inactive.
        connect(&ticker, &SecondTicker::tick, this, [&] {
            if (++ticks == 3)
                ticker.stop();
            else
                clock.setLocalNow(clock.localNow().addSecs(1));
        });
        QVERIFY(!ticker.isActive());
        ticker.start();
        QVERIFY(ticker.isActive());
        // The count is polled for up to 5000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 3, 5000);
        QVERIFY(!ticker.isActive());
    }

    void stop()
    {
        FakeClock clock;
        SecondTicker ticker(clock);
        ticker.start();
        ticker.stop();
        QVERIFY(!ticker.isActive());
    }
};

QTEST_GUILESS_MAIN(TestSecondTicker)
#include "tst_SecondTicker.moc"
