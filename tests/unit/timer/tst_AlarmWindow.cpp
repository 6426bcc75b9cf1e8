/*
 * Unit tests for AlarmWindow, which shows an alarm's message and time, creates its window on the
 * first alarm and reuses it until it is acknowledged or closed. The screen callback given to the
 * constructor counts its calls in m_screenAsked, and four signal spies count creation, change,
 * alarm shown and close. A new window is centred in twips by its size, or by the outer size once
 * setOuterSize has reported a frame. OK starts hidden and disabled on a new window until revealOk
 * or the window's own timer shows it, and acknowledge and requestClose close the window only once
 * OK is available.
 */
#include "AlarmWindow.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestAlarmWindow : public QObject
{
    Q_OBJECT
private:
    // 19200 / 1280 = 15 twips per pixel, the scale of the centring rows below.
    QSizeF m_screen{19200, 10800}; // 1280 x 720 pixels
    // Counts calls to the screen callback; the tests use it to show the screen is asked only when
    // a window is created.
    int m_screenAsked = 0;
    std::unique_ptr<AlarmWindow> m_window;
    std::unique_ptr<QSignalSpy> m_created, m_changed, m_shown, m_closed;

    void showAndReveal(const QString &message = QStringLiteral("Tea"))
    {
        m_window->showAlarm(message, QStringLiteral("9:05"));
        m_window->revealOk();
        QVERIFY(m_window->okVisible());
    }

private slots:
    void init()
    {
        m_screen = QSizeF(19200, 10800);
        m_screenAsked = 0;
        // The lambda captures this, so a change to m_screen before an alarm is seen when the
        // window is created.
        m_window = std::make_unique<AlarmWindow>([this] {
            ++m_screenAsked;
            return m_screen;
        });
        // The spies are made for each test, so every count starts at zero.
        m_created = std::make_unique<QSignalSpy>(m_window.get(), &AlarmWindow::windowCreated);
        m_changed = std::make_unique<QSignalSpy>(m_window.get(), &AlarmWindow::windowChanged);
        m_shown = std::make_unique<QSignalSpy>(m_window.get(), &AlarmWindow::alarmShown);
        m_closed = std::make_unique<QSignalSpy>(m_window.get(), &AlarmWindow::windowClosed);
    }
    void cleanup()
    {
        m_created.reset();
        m_changed.reset();
        m_shown.reset();
        m_closed.reset();
        m_window.reset();
    }

    void absentAtFirst()
    {
        QVERIFY(!m_window->exists());
        QVERIFY(!m_window->isRevealPending());
        // With no alarm yet, there is no window and the screen has not been asked.
        QCOMPARE(m_screenAsked, 0);
    }

    void firstAlarmCreatesTheWindow()
    {
        m_window->showAlarm(QStringLiteral("Tea\nnow"), QStringLiteral("14:30"));
        QVERIFY(m_window->exists());
        // The message keeps its line break as given.
        QCOMPARE(m_window->messageLine(), QStringLiteral("Tea\nnow"));
        QCOMPARE(m_window->timeLine(), QStringLiteral("14:30"));
        QVERIFY(!m_window->okVisible());
        QVERIFY(!m_window->okEnabled());
        // A reveal is pending right after the alarm, while OK is still hidden.
        QVERIFY(m_window->isRevealPending());
        QCOMPARE(m_created->count(), 1);
        QCOMPARE(m_shown->count(), 1);
        // windowChanged may fire more than once during creation, so only a lower bound is checked.
        QVERIFY(m_changed->count() >= 1);
        QCOMPARE(m_closed->count(), 0);
    }

    void centredOnCreation_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QPoint>("position");
        // The window is 5172 x 4224 twips.
        QTest::newRow("1280 x 720") << QSizeF(19200, 10800) << QPoint(7014, 3288);
        QTest::newRow("1920 x 1080") << QSizeF(28800, 16200) << QPoint(11814, 5988);
        // 14029 and 6577 halve toward zero to 7014 and 3288.
        QTest::newRow("odd difference halves toward zero")
            << QSizeF(19201, 10801) << QPoint(7014, 3288);
        // 14028.5 and 6576.5 round half to even to 14028 and 6576, then halve to 7014 and 3288.
        QTest::newRow("half a twip rounds to even, down")
            << QSizeF(19200.5, 10800.5) << QPoint(7014, 3288);
        // 14029.5 and 6577.5 round to 14030 and 6578, then halve to 7015 and 3289.
        QTest::newRow("half a twip rounds to even, up")
            << QSizeF(19201.5, 10801.5) << QPoint(7015, 3289);
        // 4001 - 5172 = -1171 and 4001 - 4224 = -223 halve toward zero to -585 and -111.
        QTest::newRow("screen smaller than the window") << QSizeF(4001, 4001) << QPoint(-585, -111);
        // QSizeF() is -1 x -1, which gives -5173 and -4225; these halve toward zero to -2586 and
        // -2112.
        QTest::newRow("no screen") << QSizeF() << QPoint(-2586, -2112);
    }
    void centredOnCreation()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QPoint, position);
        m_screen = screen;
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        QCOMPARE(m_window->position(), position);
    }

    // The window manager's frame: the first word on it centres the new window
    // by its outer size; a settled window stays, later ones start with it.
    void centredByTheOuterSize()
    {
        QSignalSpy moved(m_window.get(), &AlarmWindow::windowMoved);
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        QCOMPARE(m_window->position(), QPoint(7014, 3288));
        // 2 pixels wider, 21 higher outside.
        m_window->setOuterSize(QSizeF(5202, 4539));
        // (19200 - 5202) / 2 = 6999 and (10800 - 4539) / 2 = 3130 toward zero, and the move is
        // reported through one windowMoved.
        QCOMPARE(m_window->position(), QPoint(6999, 3130));
        QCOMPARE(moved.count(), 1);

        // A second outer size does not move a window that one has already placed.
        m_window->setOuterSize(QSizeF(5232, 4569));
        QCOMPARE(m_window->position(), QPoint(6999, 3130));
        QCOMPARE(moved.count(), 1);
        // Reusing the window for another alarm keeps its position.
        m_window->showAlarm(QStringLiteral("again"), QStringLiteral("9:06"));
        QCOMPARE(m_window->position(), QPoint(6999, 3130));

        m_window->close();
        // The new window is centred with the last outer size, 5232 x 4569: 13968 / 2 = 6984 and
        // 6231 / 2 = 3115.
        m_window->showAlarm(QStringLiteral("next"), QStringLiteral("9:07"));
        QCOMPARE(m_window->position(), QPoint(6984, 3115));
        // Repeating that size moves nothing, yet outerSize still holds it.
        m_window->setOuterSize(QSizeF(5232, 4569));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(m_window->outerSize(), QSizeF(5232, 4569));
    }

    void outerSizeBeforeAnyWindow()
    {
        QSignalSpy moved(m_window.get(), &AlarmWindow::windowMoved);
        // With no window, the size is only remembered.
        m_window->setOuterSize(QSizeF(5202, 4539));
        QCOMPARE(moved.count(), 0);
        QVERIFY(!m_window->exists());
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        // The first window is then centred by the remembered size, as in centredByTheOuterSize.
        QCOMPARE(m_window->position(), QPoint(6999, 3130));
    }

    void okAfterOneSecond()
    {
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        QVERIFY(!m_window->okVisible());
        // The window's own timer reveals OK.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->okVisible(), 5000);
        QVERIFY(m_window->okEnabled());
        // Once OK shows, nothing is pending and the window stays open.
        QVERIFY(!m_window->isRevealPending());
        QCOMPARE(m_closed->count(), 0);
    }

    void revealOk()
    {
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        const int changes = m_changed->count();
        m_window->revealOk();
        QVERIFY(m_window->okVisible());
        QVERIFY(m_window->okEnabled());
        QVERIFY(!m_window->isRevealPending());
        // revealOk emits windowChanged once.
        QCOMPARE(m_changed->count(), changes + 1);
        m_window->revealOk();
        // A second call finds OK already shown and emits nothing.
        QCOMPARE(m_changed->count(), changes + 1);
    }

    void secondAlarmReusesTheWindow_data()
    {
        QTest::addColumn<bool>("revealedBefore");
        QTest::newRow("OK still hidden") << false;
        QTest::newRow("OK available") << true;
    }
    void secondAlarmReusesTheWindow()
    {
        QFETCH(bool, revealedBefore);
        m_window->showAlarm(QStringLiteral("first"), QStringLiteral("9:05"));
        if (revealedBefore)
            m_window->revealOk();
        const QPoint position = m_window->position();
        // A different screen after the first alarm; the reused window must not ask for it.
        m_screen = QSizeF(28800, 16200);
        m_window->showAlarm(QStringLiteral("second"), QStringLiteral("10:00"));
        QCOMPARE(m_window->messageLine(), QStringLiteral("second"));
        QCOMPARE(m_window->timeLine(), QStringLiteral("10:00"));
        QCOMPARE(m_window->position(), position);
        QCOMPARE(m_created->count(), 1);
        QCOMPARE(m_shown->count(), 2);
        // The screen was asked only once, when the window was created.
        QCOMPARE(m_screenAsked, 1);
        // OK keeps its state; the reveal timer runs again.
        QCOMPARE(m_window->okVisible(), revealedBefore);
        QCOMPARE(m_window->okEnabled(), revealedBefore);
        QVERIFY(m_window->isRevealPending());
        m_window->revealOk();
        QVERIFY(m_window->okVisible());
    }

    void acknowledge()
    {
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        // OK cannot be clicked in the first second.
        m_window->acknowledge();
        QVERIFY(m_window->exists());
        QCOMPARE(m_closed->count(), 0);

        m_window->revealOk();
        // Only after revealOk does acknowledge close the window, hiding and disabling OK and
        // emitting windowClosed.
        m_window->acknowledge();
        QVERIFY(!m_window->exists());
        QVERIFY(!m_window->okVisible());
        QVERIFY(!m_window->okEnabled());
        QCOMPARE(m_closed->count(), 1);

        // The next alarm creates a new window, centred afresh, OK hidden.
        m_screen = QSizeF(28800, 16200);
        m_window->showAlarm(QStringLiteral("again"), QStringLiteral("9:06"));
        QCOMPARE(m_created->count(), 2);
        // (28800 - 5172) / 2 = 11814 and (16200 - 4224) / 2 = 5988, so the new window is centred
        // on the new screen.
        QCOMPARE(m_window->position(), QPoint(11814, 5988));
        QVERIFY(!m_window->okVisible());
        QVERIFY(m_window->isRevealPending());
        QCOMPARE(m_window->messageLine(), QStringLiteral("again"));
    }

    void requestClose_data()
    {
        QTest::addColumn<bool>("revealed");
        QTest::addColumn<bool>("closes");
        QTest::newRow("OK hidden: ignored") << false << false;
        QTest::newRow("OK available: as OK") << true << true;
    }
    void requestClose()
    {
        QFETCH(bool, revealed);
        QFETCH(bool, closes);
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        if (revealed)
            m_window->revealOk();
        m_window->requestClose();
        QCOMPARE(m_window->exists(), !closes);
        QCOMPARE(m_closed->count(), closes ? 1 : 0);
        // An ignored close request leaves OK hidden and its reveal still pending.
        if (!closes) {
            QVERIFY(m_window->isRevealPending());
            QVERIFY(!m_window->okVisible());
        }
    }

    void closeAtShutdown_data()
    {
        QTest::addColumn<bool>("revealed");
        QTest::newRow("OK hidden") << false;
        QTest::newRow("OK available") << true;
    }
    void closeAtShutdown()
    {
        QFETCH(bool, revealed);
        m_window->showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        if (revealed)
            m_window->revealOk();
        // close shuts the window whether or not OK was revealed, and it cancels a pending reveal.
        m_window->close();
        QVERIFY(!m_window->exists());
        QVERIFY(!m_window->isRevealPending());
        QCOMPARE(m_closed->count(), 1);
        // A second close emits no further windowClosed.
        m_window->close();
        QCOMPARE(m_closed->count(), 1);
        // A reveal that was due finds no window.
        m_window->revealOk();
        QVERIFY(!m_window->okVisible());
    }

    void closeWithoutWindow()
    {
        // With no window, none of the three closing calls emits anything.
        m_window->close();
        m_window->acknowledge();
        m_window->requestClose();
        QCOMPARE(m_closed->count(), 0);
        QCOMPARE(m_changed->count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAlarmWindow)
#include "tst_AlarmWindow.moc"
