/*
 * Checks the InfoWindow's fixed size and window flags, its labels and fonts, its icon and credits,
 * its default OK button and five stacked rule segments, with expected geometry given in twips.
 * Through InfoWindowController it also checks that OK, Return, Esc and the close box all destroy
 * the window. px is shorthand for Twips::rect.
 */
#include "InfoWindow.h"
#include "InfoWindowController.h"
#include "Twips.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestInfoWindow : public QObject
{
    Q_OBJECT

    static QRect px(int l, int t, int w, int h) { return Twips::rect(l, t, w, h); }

private slots:
    // Equal minimum and maximum sizes keep the window from being resized. It has no minimise or
    // maximise hint, is not modal, and closing it does not end the application.
    void frame()
    {
        InfoWindow window;
        QCOMPARE(window.objectName(), u"frmAbout"_s);
        QCOMPARE(window.windowTitle(), u"Quillet - Info"_s);
        const QSize size(Twips::toPixels(5736), Twips::toPixels(4116));
        QCOMPARE(window.minimumSize(), size);
        QCOMPARE(window.maximumSize(), size);
        const Qt::WindowFlags flags = window.windowFlags();
        QCOMPARE(window.windowType(), Qt::Tool); // kept out of the taskbar
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.isModal());
        QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<bool>("bold");
        // Each row gives the label's name, its pixel geometry from twips, its text (which is also
        // its accessible name), its font family, its point size and its bold flag.
        QTest::newRow("lblTitle") << u"lblTitle"_s << px(1080, 0, 3888, 720) << u"Quillet"_s
                                  << u"Times New Roman"_s << 28.2 << true;
        QTest::newRow("lblVersion") << u"lblVersion"_s << px(1080, 632, 3888, 348)
                                    << u"Version 1.4"_s << u"MS Sans Serif"_s << 12.0 << false;
        QTest::newRow("Label5") << u"Label5"_s << px(120, 3757, 5412, 252)
                                << u"https://www.orvend.example/"_s << u"MS Sans Serif"_s << 9.6
                                << false;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(double, pointSize);
        QFETCH(bool, bold);

        InfoWindow window;
        auto *label = window.findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->geometry(), geometry);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->accessibleName(), text);
        // Only horizontal centring is required; the vertical alignment is free.
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QCOMPARE(label->font().family(), family);
        QCOMPARE(label->font().pointSizeF(), pointSize);
        QCOMPARE(label->font().bold(), bold);
    }

    void iconCreditsAndOk()
    {
        InfoWindow window;
        auto *icon = window.findChild<QLabel *>(u"picIcon"_s);
        QVERIFY(icon);
        // The position is given in twips, but the size is a fixed 32 x 32 pixels.
        QCOMPARE(icon->geometry(), QRect(Twips::toPixels(240), Twips::toPixels(120), 32, 32));
        QVERIFY(!icon->accessibleName().isEmpty());
        QVERIFY(!icon->pixmap().isNull());
        // The device-independent size makes a high-DPI pixmap still count as 32 x 32.
        QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
        QVERIFY(!window.windowIcon().isNull());

        auto *credits = window.findChild<QLabel *>(u"Label2"_s);
        QVERIFY(credits);
        QCOMPARE(credits->geometry(), px(960, 1200, 4572, 1092));
        QVERIFY(credits->text().contains(u"Designed and developed by"_s));
        QVERIFY(credits->text().contains(u"for Orvend - Software's"_s));
        QVERIFY(credits->text().contains(u"@orvend.example"_s));
        QVERIFY(credits->wordWrap());

        auto *ok = window.findChild<QPushButton *>(u"Command1"_s);
        QVERIFY(ok);
        QCOMPARE(ok->text(), u"OK"_s);
        QCOMPARE(ok->accessibleName(), u"OK"_s);
        QCOMPARE(ok->geometry(), px(4320, 2520, 1212, 372));
        QVERIFY(ok->isDefault());
    }

    void etchedRules()
    {
        InfoWindow window;
        // All five segments share the name Line1 and are told apart by an integer "index"
        // property, 0 to 4.
        const QList<QWidget *> lines = window.findChildren<QWidget *>(u"Line1"_s);
        QCOMPARE(lines.size(), 5);

        struct Line
        {
            QColor colour;
            int thickness, y, from, to;
        };
        const QColor white(255, 255, 255), grey(128, 128, 128);
        // Each entry gives the colour, the thickness in pixels, then y, from and to in twips.
        // White two-pixel lines and grey one-pixel lines share y 2400 and 3600.
        const QList<Line> expected = {{white, 2, 2400, 108, 5663},
                                      {grey, 1, 2400, 96, 5666},
                                      {grey, 1, 3600, 120, 5690},
                                      {white, 2, 3600, 96, 5666},
                                      {grey, 1, 3600, 96, 5663}};
        // The direct children in their list order give the stacking order, which is later compared
        // by index.
        const QWidgetList stacking = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        qsizetype lastPlace = -1;
        for (const Line &e : expected) {
            // The expected index is the entry's position in the list.
            const auto index = &e - expected.data();
            QWidget *line = nullptr;
            for (QWidget *candidate : lines) {
                if (candidate->property("index").toInt() == index)
                    line = candidate;
            }
            QVERIFY2(line, qPrintable(u"Line1(%1)"_s.arg(index)));
            QCOMPARE(line->palette().color(QPalette::Window), e.colour);
            QVERIFY(line->autoFillBackground());
            // The width is the difference of the two converted ends rather than the converted
            // length, so each end rounds on its own.
            QCOMPARE(line->geometry(),
                     QRect(Twips::toPixels(e.from), Twips::toPixels(e.y),
                           Twips::toPixels(e.to) - Twips::toPixels(e.from), e.thickness));
            // Each line lies over the ones before it.
            const qsizetype place = stacking.indexOf(line);
            QVERIFY(place > lastPlace);
            lastPlace = place;
        }
    }

    void okDestroysTheWindow()
    {
        // The controller asks this function for the screen size in twips.
        InfoWindowController controller([] { return QSizeF(15360, 11520); });
        controller.openInfoWindow();
        QPointer<InfoWindow> window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTest::mouseClick(window->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
        // QTRY_VERIFY processes events until the QPointer goes null, so deletion may come after
        // the click returns.
        QTRY_VERIFY(window.isNull());
        QVERIFY(!controller.isOpen());

        // Opening again after OK must give a new, visible window.
        controller.openInfoWindow();
        QVERIFY(controller.window());
        QVERIFY(controller.window()->isVisible());
    }

    void closeBoxAndEscDestroyTheWindow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }
    void closeBoxAndEscDestroyTheWindow()
    {
        QFETCH(bool, escape);
        InfoWindowController controller([] { return QSizeF(15360, 11520); });
        controller.openInfoWindow();
        QPointer<InfoWindow> window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Esc and a close request end the same way: the window is deleted and the controller
        // reports closed.
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        QTRY_VERIFY(window.isNull());
        QVERIFY(!controller.isOpen());
    }

    void enterPressesOk()
    {
        InfoWindowController controller([] { return QSizeF(15360, 11520); });
        controller.openInfoWindow();
        QPointer<InfoWindow> window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Return triggers the default OK button and destroys the window.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(window.isNull());
    }
};

QTEST_MAIN(TestInfoWindow)
#include "tst_InfoWindow.moc"
