/*
 * Tests InfoWindowController, which opens at most one InfoWindow, centres its outer frame on a
 * screen size in twips from a callback, and destroys the window on close or when the controller
 * itself is destroyed. The Fixture counts the callback's calls, so tests can show that reopening a
 * window already open neither asks for the screen nor moves the window. outerSize derives the
 * expected frame size in twips from the real frame margins on the test platform.
 */
#include "InfoWindow.h"
#include "InfoWindowController.h"
#include "Twips.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestInfoWindowController : public QObject
{
    Q_OBJECT

    static int infoWindowCount()
    {
        // Counts top-level InfoWindows, to show that no second window ever appears.
        int count = 0;
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *w : widgets)
            count += qobject_cast<InfoWindow *>(w) ? 1 : 0;
        return count;
    }

    struct Fixture
    {
        QSizeF screen{15360, 11520}; // 1024 x 768 pixels
        int screenQueries = 0;
        // screen and screenQueries are declared first, so they exist before the controller. The
        // lambda reads screen at call time, so a test can change it before opening.
        InfoWindowController controller{[this] {
            ++screenQueries;
            return screen;
        }};
    };

    // The info window's outer size on this platform, in twips: whole pixels
    // around its inside, offscreen windows having a frame too.
    static QSizeF outerSize()
    {
        InfoWindow window;
        // winId creates the native window, without which windowHandle and its frame margins are
        // not available.
        window.winId();
        const QMargins frame = window.windowHandle()->frameMargins();
        // The inner twip size goes to pixels, the frame margins are added, and the sum goes back
        // to twips.
        return {Twips::fromPixels(Twips::toPixels(InfoWindow::widthTwips) + frame.left() +
                                  frame.right()),
                Twips::fromPixels(Twips::toPixels(InfoWindow::heightTwips) + frame.top() +
                                  frame.bottom())};
    }

private slots:
    void initTestCase()
    {
        // Without a frame the outer size would prove nothing here.
        QVERIFY(outerSize().width() > InfoWindow::widthTwips);
        QVERIFY(outerSize().height() > InfoWindow::heightTwips);
    }

    void centredPosition_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QPoint>("position");
        const QSizeF window = outerSize();
        // The position on each axis is (screen - outer) / 2, truncated toward zero. For example, a
        // difference of 1365 gives 682, 1 gives 0, -5 gives -2 and -15 gives -7.
        QTest::newRow("1024 x 768")
            << QSizeF(15360, 11520)
            << QPoint((15360 - int(window.width())) / 2, (11520 - int(window.height())) / 2);
        QTest::newRow("odd difference halved toward zero")
            << QSizeF(window.width() + 1365, window.height() + 1) << QPoint(682, 0);
        QTest::newRow("larger than the screen by 5")
            << QSizeF(window.width() - 5, window.height() - 5) << QPoint(-2, -2);
        QTest::newRow("larger than the screen by 15")
            << QSizeF(window.width() - 15, window.height() - 1) << QPoint(-7, 0);
        // A fractional difference is rounded half to even before halving: 2.5 becomes 2 and gives
        // 1, and 3.5 becomes 4 and gives 2. The same holds for negatives, with -2.5 giving -1 and
        // -3.5 giving -2.
        QTest::newRow("half twips to the even neighbour")
            << QSizeF(window.width() + 2.5, window.height() + 3.5) << QPoint(1, 2);
        QTest::newRow("negative half twips to the even neighbour")
            << QSizeF(window.width() - 2.5, window.height() - 3.5) << QPoint(-1, -2);
    }
    void centredPosition()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QPoint, position);

        Fixture f;
        f.screen = screen;
        f.controller.openInfoWindow();
        // windowPosition is in twips; the frame's top-left corner must sit at that point converted
        // to pixels.
        QCOMPARE(f.controller.windowPosition(), position);
        QCOMPARE(f.controller.outerSizeTwips(), outerSize());
        // The frame's corner stands there.
        QCOMPARE(f.controller.window()->frameGeometry().topLeft(),
                 QPoint(Twips::toPixels(position.x()), Twips::toPixels(position.y())));
    }

    void minimisedWindowComesBackRestored()
    {
        Fixture f;
        f.controller.openInfoWindow();
        QPointer<InfoWindow> window = f.controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Minimised by the window manager, though its frame offers no button.
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(window->isMinimized());
        // Reopening returns the same window, restored, visible and active.
        f.controller.openInfoWindow();
        QCOMPARE(f.controller.window(), window.data());
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        QCOMPARE(infoWindowCount(), 1);
    }

    void windowLargerThanTheScreenStartsOffIt()
    {
        Fixture f;
        // A 4000 x 3000 twip screen is smaller than the window, so both coordinates come out
        // negative and are not clamped to the screen.
        f.screen = QSizeF(4000, 3000);
        f.controller.openInfoWindow();
        const QSizeF window = outerSize();
        const QPoint position((4000 - int(window.width())) / 2, (3000 - int(window.height())) / 2);
        QVERIFY(position.x() < 0 && position.y() < 0);
        QCOMPARE(f.controller.windowPosition(), position);
        QCOMPARE(f.controller.window()->pos(),
                 QPoint(Twips::toPixels(position.x()), Twips::toPixels(position.y())));
    }

    void atMostOneWindow()
    {
        Fixture f;
        QVERIFY(!f.controller.isOpen());
        f.controller.openInfoWindow();
        QPointer<InfoWindow> first = f.controller.window();
        QVERIFY(first && first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->parentWidget(), nullptr);

        // Opening again brings the same window forward without a new load step.
        f.screen = QSizeF(30000, 20000);
        first->move(10, 10);
        f.controller.openInfoWindow();
        QCOMPARE(f.controller.window(), first.data());
        // One query in all: the second open neither reads the new screen size nor moves the window
        // back from 10, 10.
        QCOMPARE(f.screenQueries, 1);
        QCOMPARE(first->pos(), QPoint(10, 10));
        QCOMPARE(infoWindowCount(), 1);
    }

    void closeDestroysAndTheNextOpenStartsAfresh()
    {
        Fixture f;
        f.controller.openInfoWindow();
        QPointer<InfoWindow> first = f.controller.window();
        first->move(10, 10);

        // Closing deletes the window straight away, since first is null without waiting. A second
        // close finds nothing to do.
        f.controller.closeInfoWindow();
        QVERIFY(!f.controller.isOpen());
        QVERIFY(first.isNull());
        QCOMPARE(infoWindowCount(), 0);
        f.controller.closeInfoWindow(); // already closed: nothing to do

        f.screen = QSizeF(30000, 20000);
        f.controller.openInfoWindow();
        QVERIFY(f.controller.isOpen());
        // A fresh open asks for the screen again and centres on the new 30000 x 20000 size.
        QCOMPARE(f.screenQueries, 2);
        const QSizeF window = outerSize();
        QCOMPARE(f.controller.windowPosition(),
                 QPoint((30000 - int(window.width())) / 2, (20000 - int(window.height())) / 2));
        QCOMPARE(infoWindowCount(), 1);
    }

    void shutdownDestroysTheOpenWindow()
    {
        QPointer<InfoWindow> window;
        {
            Fixture f;
            f.controller.openInfoWindow();
            window = f.controller.window();
            QVERIFY(window);
        }
        // Destroying the controller with the fixture deleted the window it had open.
        QVERIFY(window.isNull());
    }
};

QTEST_MAIN(TestInfoWindowController)
#include "tst_InfoWindowController.moc"
