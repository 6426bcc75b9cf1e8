/*
 * Tests the alarm window through its model AlarmWindow and its presenter AlarmWindowPresenter,
 * with a fresh Fixture in each test. The model gets the screen size from the fixture and decides
 * whether the window exists, where it stands and when OK is revealed. The presenter creates and
 * destroys the view to follow the model and adds a BrandHeader through the factory it is given.
 * Tests raise alarms through the model, then inspect the view's flags, its control geometry in
 * twips, text handling, the delayed OK button, reuse of one window across alarms and how close and
 * shutdown remove it.
 */
#include "AlarmWindow.h"
#include "AlarmWindowPresenter.h"
#include "AlarmWindowView.h"
#include "BrandHeader.h"
#include "Twips.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestAlarmWindowView : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Screen size in twips at 15 per pixel; the model reads it through a lambda, so changing
        // it between alarms moves where the next window is centred.
        QSizeF screen{19200, 15360}; // 1280 x 1024 pixels
        // The lambdas capture this, so a Fixture must stay where it was built; members are
        // initialised in declaration order, so screen exists before model and model before
        // presenter.
        AlarmWindow model{[this] { return screen; }};
        int infoOpened = 0;
        // Called with each new window: adds the header to it, and the header's click callback
        // counts up infoOpened.
        AlarmWindowPresenter presenter{model, [this](QWidget *window) {
                                           new BrandHeader(window,
                                                           BrandHeader::alarmWindowPlacement(),
                                                           [this] { ++infoOpened; });
                                       }};

        // Null whenever the model has no window.
        AlarmWindowView *view() const { return presenter.view(); }
        // Where centring puts the window: by its outer size, offscreen
        // windows having a frame too.
        QPoint centred() const
        {
            // The same outer-size centring as the model: client size in pixels plus both frame
            // sides, times 15, subtracted from the screen and halved with integer division.
            const QMargins frame = view()->windowHandle()->frameMargins();
            const int width = 15 * (Twips::toPixels(5172) + frame.left() + frame.right());
            const int height = 15 * (Twips::toPixels(4224) + frame.top() + frame.bottom());
            return {(int(screen.width()) - width) / 2, (int(screen.height()) - height) / 2};
        }
        template <typename T = QWidget> T *control(const QString &name) const
        {
            // Gives null instead of crashing once the window is gone.
            return view() ? view()->findChild<T *>(name) : nullptr;
        }
        QPushButton *ok() const { return control<QPushButton>(u"Command1"_s); }
        QLabel *label(const QString &name) const { return control<QLabel>(name); }
        void alarm(const QString &message = u"Tea is ready"_s, const QString &time = u"9:05"_s)
        {
            // Waits for exposure so geometry and visibility are checked on a shown window; a
            // QVERIFY failing here returns only from this helper.
            model.showAlarm(message, time);
            QVERIFY(view());
            QVERIFY(QTest::qWaitForWindowExposed(view()));
        }
    };

private slots:
    void window()
    {
        Fixture f;
        QVERIFY(!f.view());
        f.alarm();
        AlarmWindowView *view = f.view();
        QCOMPARE(view->objectName(), u"frmMessage"_s);
        QCOMPARE(view->windowTitle(), u"Quillet Timer Message"_s);
        // Fixed client size converted from twips; the frame has no buttons and no system menu.
        QCOMPARE(view->size(), QSize(Twips::toPixels(5172), Twips::toPixels(4224)));
        QCOMPARE(view->minimumSize(), view->maximumSize());
        const Qt::WindowFlags flags = view->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        // The window is shown without taking activation.
        QVERIFY(view->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(view->isVisible());
        // Centred on the screen by its outer size, at the model's place.
        QVERIFY(view->windowHandle()->frameMargins().top() > 0);
        // The model's place is the centred outer corner, and the frame's corner lands on it in
        // pixels.
        QCOMPARE(f.model.position(), f.centred());
        QCOMPARE(view->frameGeometry().topLeft(), QPoint(Twips::toPixels(f.model.position().x()),
                                                         Twips::toPixels(f.model.position().y())));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        // Places and sizes in twips, converted by Twips::rect for comparison; an empty text means
        // no text is checked.
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("Image1") << u"Image1"_s << QRect(120, 120, 1092, 612) << QString();
        QTest::newRow("Label2") << u"Label2"_s << QRect(1200, 0, 2772, 252)
                                << u"Orvend - Software's"_s;
        QTest::newRow("Label1") << u"Label1"_s << QRect(1200, 120, 2772, 732) << u"Quillet"_s;
        QTest::newRow("Image2") << u"Image2"_s << QRect(3960, 120, 1092, 612) << QString();
        QTest::newRow("Shape1") << u"Shape1"_s << QRect(120, 960, 4932, 2532) << QString();
        QTest::newRow("Label4") << u"Label4"_s << QRect(240, 1020, 4692, 432) << u"9:05"_s;
        QTest::newRow("Label3") << u"Label3"_s << QRect(120, 1560, 4932, 1812) << u"Tea is ready"_s;
        QTest::newRow("Command1") << u"Command1"_s << QRect(120, 3720, 4932, 372) << u"OK"_s;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        Fixture f;
        f.alarm();
        QWidget *widget = f.control(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(),
                 Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
        // Image rows have no text and are checked only for geometry; text labels must also expose
        // their text as accessible name and centre it horizontally.
        if (auto *label = qobject_cast<QLabel *>(widget); label && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->accessibleName(), text);
            QVERIFY(label->alignment() & Qt::AlignHCenter);
        }
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->accessibleName(), text);
        }
    }

    void linesLook()
    {
        Fixture f;
        f.alarm();
        const QFont time = f.label(u"Label4"_s)->font();
        QCOMPARE(time.family(), u"MS Sans Serif"_s);
        // The point size is compared exactly as stored on the font.
        QCOMPARE(time.pointSizeF(), 13.8);
        QVERIFY(time.bold());
        QVERIFY(f.label(u"Label3"_s)->wordWrap());
        // Plain text, so markup in a message is shown literally.
        QCOMPARE(f.label(u"Label3"_s)->textFormat(), Qt::PlainText);
        auto *rule = f.control<QFrame>(u"Line1"_s);
        QVERIFY(rule);
        QCOMPARE(rule->frameShape(), QFrame::HLine);
        // The rule runs from 120 to 5040 twips and is one pixel high; its width is the difference
        // of the converted edges, so it ends exactly at the converted right edge.
        QCOMPARE(rule->geometry(), QRect(Twips::toPixels(120), Twips::toPixels(1440),
                                         Twips::toPixels(5040) - Twips::toPixels(120), 1));
        QCOMPARE(f.control<QFrame>(u"Shape1"_s)->frameShape(), QFrame::Box);
    }

    void lineBreaksAreKept_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF") << u"one\ntwo"_s << u"one\ntwo"_s;
        // CRLF and a lone CR both become LF; markup and an ampersand appear unchanged.
        QTest::newRow("CRLF") << u"one\r\ntwo\r\n"_s << u"one\ntwo\n"_s;
        QTest::newRow("lone CR") << u"one\rtwo"_s << u"one\ntwo"_s;
        QTest::newRow("markup stays text") << u"<b>bold</b> & co"_s << u"<b>bold</b> & co"_s;
    }
    void lineBreaksAreKept()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Fixture f;
        f.alarm(message);
        QCOMPARE(f.label(u"Label3"_s)->text(), shown);
    }

    void okComesAfterOneSecond()
    {
        Fixture f;
        f.alarm();
        QPushButton *ok = f.ok();
        // OK starts hidden and disabled while the model waits to reveal it.
        QVERIFY(!ok->isVisible());
        QVERIFY(!ok->isEnabled());
        QVERIFY(f.model.isRevealPending());
        // The model's own one-second timer reveals it.
        QTRY_VERIFY_WITH_TIMEOUT(ok->isVisible(), 5000);
        QVERIFY(ok->isEnabled());

        QPointer<AlarmWindowView> view = f.view();
        // Clicking OK ends the alarm: the model no longer exists and the presenter drops its view,
        // which is then deleted.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!f.model.exists());
        QVERIFY(!f.presenter.view());
        // At this point the view may already be deleted or only hidden.
        QVERIFY(!view || !view->isVisible());
        QTRY_VERIFY(view.isNull());
    }

    void secondAlarmReusesTheWindow()
    {
        Fixture f;
        // Counts window creations; a second alarm on an open window must not add one.
        QSignalSpy created(&f.model, &AlarmWindow::windowCreated);
        f.alarm(u"first"_s, u"9:05"_s);
        AlarmWindowView *view = f.view();
        // revealOk shows OK at once instead of waiting a second.
        f.model.revealOk();
        view->move(view->pos() + QPoint(40, 30)); // the user moved it
        const QPoint moved = view->pos();

        f.model.showAlarm(u"second"_s, u"9:06"_s);
        QCOMPARE(f.view(), view);
        QCOMPARE(created.size(), 1);
        // The new alarm keeps the place the user moved the window to and replaces both texts.
        QCOMPARE(view->pos(), moved);
        QCOMPARE(f.label(u"Label3"_s)->text(), u"second"_s);
        QCOMPARE(f.label(u"Label4"_s)->text(), u"9:06"_s);
        QVERIFY(f.ok()->isVisible()); // OK stays available
    }

    void minimisedWindowComesBackOnTheNextAlarm()
    {
        Fixture f;
        f.alarm(u"first"_s, u"9:05"_s);
        QPointer<AlarmWindowView> view = f.view();
        f.model.revealOk();
        // Minimised by the window manager, though its frame offers no button.
        view->setWindowState(view->windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(view->isMinimized());

        f.model.showAlarm(u"second"_s, u"9:06"_s);
        QCOMPARE(f.view(), view.data());
        // The next alarm restores, shows and exposes the same window.
        QVERIFY(!view->isMinimized());
        QVERIFY(view->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(f.label(u"Label3"_s)->text(), u"second"_s);
        QVERIFY(f.ok()->isVisible());
        // Back where it was, and still not taking the keyboard.
        QCOMPARE(f.model.position(), f.centred());
        QVERIFY(!view->isActiveWindow());
    }

    void closeAsksTheModel()
    {
        Fixture f;
        f.alarm();
        QPointer<AlarmWindowView> view = f.view();
        // The window manager's close while OK is hidden is ignored.
        QVERIFY(!view->close());
        QVERIFY(view->isVisible());
        QVERIFY(f.model.exists());

        f.model.revealOk();
        QVERIFY(f.ok()->isVisible());
        // With OK shown, the same close ends the alarm just as OK does.
        view->close();
        QVERIFY(!f.model.exists());
        QVERIFY(!f.presenter.view());
        QTRY_VERIFY(view.isNull());
    }

    void nextAlarmAfterOkMakesAFreshWindow()
    {
        Fixture f;
        f.alarm();
        f.model.revealOk();
        QTest::mouseClick(f.ok(), Qt::LeftButton);
        // OK destroyed the window, so the next alarm has to build a new one.
        QVERIFY(!f.view());

        // The next window is centred on this new screen size.
        f.screen = QSizeF(28800, 16200); // 1920 x 1080
        f.alarm(u"again"_s);
        // A fresh window hides OK again until the reveal.
        QVERIFY(!f.ok()->isVisible());
        QCOMPARE(f.model.position(), f.centred());
        // For a top-level widget pos() is the outer corner, the same point frameGeometry gives.
        QCOMPARE(f.view()->pos(),
                 QPoint(Twips::toPixels(f.centred().x()), Twips::toPixels(f.centred().y())));
    }

    void shutdownClosesInAnyState()
    {
        Fixture f;
        f.alarm();
        QPointer<AlarmWindowView> view = f.view();
        // model.close ends the alarm even while OK is still hidden, unlike the window's own close.
        f.model.close();
        QVERIFY(!f.presenter.view());
        QTRY_VERIFY(view.isNull());
    }

    void headerOpensTheInfoWindow_data()
    {
        QTest::addColumn<QString>("name");
        // The four header controls: two images and two labels.
        for (const char *name : {"Image1", "Label2", "Label1", "Image2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void headerOpensTheInfoWindow()
    {
        QFETCH(QString, name);
        Fixture f;
        f.alarm();
        QLabel *control = f.label(name);
        QVERIFY(control);
        // A click in the control's centre opens the info window once, and the alarm window stays
        // shown.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QCOMPARE(f.infoOpened, 1);
        QVERIFY(f.view() && f.view()->isVisible());
    }
};

// Runs each private slot as a test under a QApplication.
QTEST_MAIN(TestAlarmWindowView)
#include "tst_AlarmWindowView.moc"
