/*
 * Checks the brand header that BrandHeader builds on a window: four labels, two logo images and
 * two text labels, each at a fixed twip rectangle that depends on the placement, with tool tips,
 * accessible texts and fonts. Each test builds a Fixture that creates the window, hands the header
 * a callback counting clicks, shows the window and waits until it is exposed, so geometry and
 * synthetic mouse events are real. The data-driven test finds each label by object name and
 * compares it with one row per placement. The click tests check that only a full left click inside
 * a label calls the callback.
 */
#include "BrandHeader.h"
#include "Twips.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

class TestBrandHeader : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Members are built in declaration order, so the window and the zeroed counter exist
        // before the header takes the window as parent and the callback; they are destroyed in
        // reverse, header first.
        QWidget window;
        // Raised by the callback handed to the header; the tests read it to count info-window
        // requests.
        int clicks = 0;
        BrandHeader header;

        // The lambda captures this, so each click lands in this fixture's counter.
        explicit Fixture(
            const BrandHeader::Placement &placement = BrandHeader::mainWindowPlacement())
            : header(&window, placement, [this] { ++clicks; })
        {
            window.resize(400, 300);
            window.show();
            // Exposure is awaited so that label geometry is settled and QTest mouse clicks reach
            // visible widgets.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // findChild searches all descendants by object name and yields null when none matches,
        // which the tests check with QVERIFY.
        QLabel *control(const QString &name) { return window.findChild<QLabel *>(name); }
    };

    // Built once and returned by reference, so every data row and every comparison uses the same
    // text.
    static const QString &logoTip()
    {
        static const QString tip =
            u"Click here if you want to know more about Orvend-Software..."_s;
        return tip;
    }
    static const QString &titleTip()
    {
        static const QString tip = u"Click here if you want to know more about Quillet..."_s;
        return tip;
    }

private slots:
    // Both placements give each label the same size and differ only in x and in the height of
    // Label1: main Image1 sits at x 180 and alarm Image1 at 120, and Label1 is 852 twips high in
    // the main window but 732 in the alarm window. An empty text marks an image row, for which the
    // text and font checks are skipped, so its point size of 0 is never read.
    void controls_data()
    {
        QTest::addColumn<bool>("alarmWindow");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<double>("pointSize");

        QTest::newRow("main Image1")
            << false << u"Image1"_s << QRect(180, 120, 1092, 612) << QString() << logoTip() << 0.0;
        QTest::newRow("main Label2") << false << u"Label2"_s << QRect(1320, 0, 2772, 252)
                                     << u"Orvend - Software's"_s << titleTip() << 10.2;
        QTest::newRow("main Label1") << false << u"Label1"_s << QRect(1320, 120, 2772, 852)
                                     << u"Quillet"_s << titleTip() << 28.2;
        QTest::newRow("main Image2")
            << false << u"Image2"_s << QRect(4140, 120, 1092, 612) << QString() << logoTip() << 0.0;
        QTest::newRow("alarm Image1")
            << true << u"Image1"_s << QRect(120, 120, 1092, 612) << QString() << logoTip() << 0.0;
        QTest::newRow("alarm Label2") << true << u"Label2"_s << QRect(1200, 0, 2772, 252)
                                      << u"Orvend - Software's"_s << titleTip() << 10.2;
        QTest::newRow("alarm Label1") << true << u"Label1"_s << QRect(1200, 120, 2772, 732)
                                      << u"Quillet"_s << titleTip() << 28.2;
        QTest::newRow("alarm Image2")
            << true << u"Image2"_s << QRect(3960, 120, 1092, 612) << QString() << logoTip() << 0.0;
    }
    void controls()
    {
        QFETCH(bool, alarmWindow);
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(double, pointSize);

        // The placement picked by the row decides all four rectangles.
        Fixture f(alarmWindow ? BrandHeader::alarmWindowPlacement()
                              : BrandHeader::mainWindowPlacement());
        QLabel *control = f.control(name);
        QVERIFY(control);
        // The label must be a direct child of the window, not of some container inside it.
        QCOMPARE(control->parentWidget(), &f.window);
        // The expected pixel rectangle comes from converting the row's twip values with
        // Twips::rect, the same conversion for x, y, width and height.
        QCOMPARE(control->geometry(),
                 Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
        QCOMPARE(control->toolTip(), toolTip);
        QCOMPARE(control->accessibleDescription(), toolTip);
        // Images need a nonempty accessible name as well; only for text labels must it equal the
        // text.
        QVERIFY(!control->accessibleName().isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(control->text(), text);
            QCOMPARE(control->accessibleName(), text);
            QCOMPARE(control->font().family(), u"Times New Roman"_s);
            QCOMPARE(control->font().pointSizeF(), pointSize);
            // Label1, the large title, is the only bold label.
            QCOMPARE(control->font().bold(), name == u"Label1"_s);
            // Tested as a bit mask because the alignment may also carry a vertical flag.
            QVERIFY(control->alignment() & Qt::AlignHCenter);
        }
    }

    // The logo pixmap must be made at the label's size: its device-independent size, its pixel
    // size divided by the device pixel ratio, equals the label size, so the check holds on
    // high-DPI screens too.
    void logoFillsItsBox()
    {
        Fixture f;
        for (const QString &name : {u"Image1"_s, u"Image2"_s}) {
            QLabel *image = f.control(name);
            const QPixmap logo = image->pixmap();
            QVERIFY2(!logo.isNull(), qPrintable(name));
            QVERIFY(image->hasScaledContents());
            QCOMPARE(logo.deviceIndependentSize().toSize(), image->size());
        }
    }

    // One row per label, so each of the four reacts to a click on its own.
    void leftClickOpensTheInfoWindow_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Image1", "Label2", "Label1", "Image2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void leftClickOpensTheInfoWindow()
    {
        QFETCH(QString, name);
        Fixture f;
        QLabel *control = f.control(name);
        // Clicking at the centre puts press and release inside the label.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QCOMPARE(f.clicks, 1);
    }

    // Right and middle clicks, a left press alone and a left release outside the label must all
    // leave the counter at zero.
    void otherMouseActionsDoNothing()
    {
        Fixture f;
        QLabel *label = f.control(u"Label1"_s);
        QTest::mouseClick(label, Qt::RightButton, {}, label->rect().center());
        QTest::mouseClick(label, Qt::MiddleButton, {}, label->rect().center());
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
        // A press alone does not count; only the matching release inside the label would.
        QCOMPARE(f.clicks, 0);
        // Dragged off the control before letting go.
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().bottomRight() + QPoint(5, 5));
        QCOMPARE(f.clicks, 0);
    }
};

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TestBrandHeader)
#include "tst_BrandHeader.moc"
