/*
 * Drives the whole program through Application on a fake settings store and a fake clipboard,
 * checking how the main window, the tray icon, the timer and the alarm window behave together.
 * init seeds the store with one value for each kind of page, builds an Application on the fakes
 * and starts it with the tray reported present. cleanup destroys that Application before the next
 * init replaces the fakes it refers to. Tests that need other start-up conditions tear the
 * Application down and build it again, by hand or through restartWithoutTray. The tray check that
 * restartWithoutTray installs reads a caller's flag by reference, so a test can make the tray
 * appear later.
 */
#include "AlarmWindow.h"
#include "AlarmWindowPresenter.h"
#include "Application.h"
#include "Calculator.h"
#include "ClipboardHistory.h"
#include "ExactTextEdit.h"
#include "FakeClipboard.h"
#include "FakeSettingsStore.h"
#include "MainWindow.h"
#include "MainWindowView.h"
#include "MessageText.h"
#include "PermanentText.h"
#include "PersistedValues.h"
#include "Screen.h"
#include "SecondTicker.h"
#include "TimerWatch.h"
#include "TrayIcon.h"
#include "Twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>

// The whole program on fakes of the store and the clipboard.
class TestMainWindowView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeSettingsStore> m_store;
    std::unique_ptr<FakeClipboard> m_clipboard;
    // Built on references to *m_store and *m_clipboard; declared after them so that, members being
    // destroyed in reverse order, it goes first.
    std::unique_ptr<Application> m_app;

    // Valid only while m_app holds an Application; every test calls it after init or a restart.
    MainWindowView &view() { return m_app->mainWindowView(); }
    // Starts the program again with no tray; one appears once trayThere is set.
    void restartWithoutTray(const bool &trayThere)
    {
        // The old Application is destroyed before the new one is made, so its windows and tray
        // icon are gone; assigning straight over it would build the new one while the old still
        // existed.
        m_app.reset();
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        // The check reads the caller's flag on each call, so setting it to true later makes the
        // tray count as present; it is installed before start, which places the icon.
        m_app->trayIcon().setAvailabilityCheck([&trayThere] { return trayThere; });
        // The check is retried on this policy, so a flag set later is picked up within the QTRY
        // waits of the tests.
        m_app->trayIcon().setRetryPolicy(std::chrono::milliseconds(20), 100);
        m_app->start();
    }

private slots:
    void init()
    {
        // Replacing the fakes here leaves no Application with stale references, because cleanup
        // has already destroyed it.
        m_store = std::make_unique<FakeSettingsStore>();
        m_clipboard = std::make_unique<FakeClipboard>();
        // One stored value for each model: history slot 0, permanent entry 2, the alarm message
        // and the calculator memory, which later show as Text0, Text102, Text13 and an enabled
        // Command38.
        m_store->put(PersistedValues::entries, QStringLiteral("Entry0"), QStringLiteral("stored"));
        m_store->put(PersistedValues::permEntries, PersistedValues::permEntryKey(2),
                     QStringLiteral("note"));
        m_store->put(PersistedValues::messageEntries, PersistedValues::messageEntry,
                     QStringLiteral("alarm"));
        m_store->put(PersistedValues::calcEntries, PersistedValues::memory, QStringLiteral("7"));
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        // The offscreen platform has no tray; this one pretends to.
        m_app->trayIcon().setAvailabilityCheck([] { return true; });
        m_app->start();
    }
    // Destroys the Application before the next init replaces the fakes it holds references to.
    void cleanup() { m_app.reset(); }

    void startsHiddenWithStoredEntry()
    {
        QVERIFY(!view().isVisible());
        QCOMPARE(m_app->history().slot(0), QStringLiteral("stored"));
        // The fake clipboard logs its calls; no logged call containing write: means loading the
        // history wrote nothing to the clipboard.
        QVERIFY(m_clipboard->calls.filter(QStringLiteral("write:")).isEmpty());
    }

    // Start-up puts the icon in the tray and loads every stored value into
    // the models; the pages and the header wait for the first showing.
    void contentWaitsForTheFirstShowing()
    {
        QVERIFY(m_app->trayIcon().isVisibleInTray());
        QVERIFY(!view().isContentBuilt());
        QVERIFY(!view().findChild<QWidget *>(QStringLiteral("Text0")));
        QVERIFY(!view().findChild<QWidget *>(QStringLiteral("Label1")));
        QCOMPARE(view().tabs()->count(), 0);
        QCOMPARE(m_app->history().slot(0), QStringLiteral("stored"));
        QCOMPARE(m_app->permanentText(2).text().text(), QStringLiteral("note"));
        QCOMPARE(m_app->messageText().text().text(), QStringLiteral("alarm"));
        QVERIFY(m_app->calculator().memoryAvailable());
        // A copy filed while the window was never shown.
        m_app->history().setSlot(1, QStringLiteral("filed while hidden"));

        m_app->mainWindow().showWindow();
        QVERIFY(view().isContentBuilt());
        QCOMPARE(view().tabs()->count(), 4);
        QVERIFY(view().findChild<QWidget *>(QStringLiteral("Label1")));
        // Yields <missing> for an absent field, so the comparisons below fail with a readable
        // value instead of dereferencing null.
        const auto field = [this](const char *name) {
            auto *edit = view().findChild<ExactTextEdit *>(QLatin1String(name));
            return edit ? edit->exactText() : QStringLiteral("<missing>");
        };
        QCOMPARE(field("Text0"), QStringLiteral("stored"));
        // Slot 1 was set while no fields existed, so building the content has to read the models'
        // current values, not only what start loaded.
        QCOMPARE(field("Text1"), QStringLiteral("filed while hidden"));
        QCOMPARE(field("Text102"), QStringLiteral("note"));
        QCOMPARE(field("Text13"), QStringLiteral("alarm"));
        // Enabled because the memory value stored in init makes memoryAvailable true.
        auto *memoryRecall = view().findChild<QPushButton *>(QStringLiteral("Command38"));
        QVERIFY(memoryRecall);
        QVERIFY(memoryRecall->isEnabled());
        QVERIFY(view().findChild<QWidget *>(QStringLiteral("Command1"))->isEnabled());
        // Hiding and showing again makes nothing twice.
        m_app->mainWindow().minimize();
        m_app->mainWindow().showWindow();
        QCOMPARE(view().tabs()->count(), 4);
        // findChildren counts every match, so a second build would show up as two Text0 fields or
        // two Label1 headers.
        QCOMPARE(view().findChildren<QWidget *>(QStringLiteral("Text0")).size(), 1);
        QCOMPARE(view().findChildren<QWidget *>(QStringLiteral("Label1")).size(), 1);
    }

    // The icon goes to the tray before the window is made.
    void trayIconComesBeforeTheWindow()
    {
        m_app.reset();
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        m_app->trayIcon().setAvailabilityCheck([] { return true; });
        int iconsShown = 0;
        bool windowThere = false;
        // The handler runs during start; it records whether any top-level widget named frmTray,
        // the main view's name, existed when the icon was shown.
        connect(&m_app->trayIcon(), &TrayIcon::shownInTray, this, [&] {
            ++iconsShown;
            const auto windows = QApplication::topLevelWidgets();
            windowThere = std::any_of(windows.begin(), windows.end(), [](const QWidget *w) {
                return w->objectName() == QStringLiteral("frmTray");
            });
        });
        m_app->start();
        QCOMPARE(iconsShown, 1);
        QVERIFY(!windowThere);
        // Start-up made and placed it right after.
        const auto windows = QApplication::topLevelWidgets();
        QVERIFY(windows.contains(&view()));
        QVERIFY(!view().isVisible());
    }

    void windowLayout()
    {
        m_app->mainWindow().showWindow();
        QCOMPARE(view().objectName(), QStringLiteral("frmTray"));
        QCOMPARE(view().windowTitle(), QStringLiteral("Quillet"));
        QCOMPARE(view().size(), QSize(361, 434));
        // Fixed size: minimum equals maximum, and the frame offers no close, minimise or maximise
        // button.
        QCOMPARE(view().minimumSize(), view().maximumSize());
        const Qt::WindowFlags flags = view().windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 4);
        const QStringList captions = {QStringLiteral("Quillet"), QStringLiteral("Quilnote"),
                                      QStringLiteral("Quilsum"), QStringLiteral("Quiltick")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), captions.at(i));
            // Every tab carries both its caption and an icon.
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
        QCOMPARE(tabs->currentIndex(), 0);
        auto *minimize = view().findChild<QPushButton *>(QStringLiteral("Command6"));
        QVERIFY(minimize);
        QCOMPARE(minimize->text(), QStringLiteral("Minimize"));
        QCOMPARE(minimize->toolTip(), QStringLiteral("Minimize Quillet"));
    }

    // Each page starts where the layouts' places on the tab control assume,
    // so that its controls stand at those places in the window.
    void tabPagesFollowTheLayout()
    {
        m_app->mainWindow().showWindow();
        // Waits for the window to be exposed before any position is read.
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Each page's corner inside the tab control must equal the layouts' tabPageLeft,
            // tabRow place, converted to pixels.
            QCOMPARE(tabs->widget(i)->mapTo(tabs, QPoint(0, 0)),
                     QPoint(Twips::toPixels(Twips::tabPageLeft), Twips::toPixels(Twips::tabRow)));
        }
        // The tab control at 120, 840; on the page, buttons at 120, fields at 840.
        const auto inWindow = [this](const char *name) {
            const QWidget *w = view().findChild<QWidget *>(QLatin1String(name));
            return w->mapTo(&view(), QPoint(0, 0));
        };
        // Points are in pixels from the window's corner; Command101 on the second page stands
        // where Command0 stands on the first.
        QCOMPARE(inWindow("Command0"), QPoint(16, 80));
        QCOMPARE(inWindow("Text0"), QPoint(64, 80));
        QCOMPARE(inWindow("Command5"), QPoint(16, 328));
        QCOMPARE(inWindow("Command101"), QPoint(16, 80));
        QCOMPARE(inWindow("Text103"), QPoint(64, 280));
    }

    // Start-up centres the window by its outer size, where "Ce&nter and Save"
    // puts it too.
    void startUpCentresTheOuterSize()
    {
        const QMargins frame = view().windowHandle()->frameMargins();
        // A frame is required, otherwise outer and inner size would be equal and the test could
        // not tell which one centring used.
        QVERIFY(frame.top() > 0);
        const QSizeF screen = Screen::primarySizeTwips();
        // Outer width in twips is the client width in pixels plus both frame sides, times 15 twips
        // per pixel; a 300-pixel client with 5-pixel sides gives 15 * 310 = 4650.
        const int width = 15 * (Twips::toPixels(5412) + frame.left() + frame.right());
        const int height = 15 * (Twips::toPixels(6504) + frame.top() + frame.bottom());
        MainWindow &model = m_app->mainWindow();
        // Centring halves what the screen leaves over, with integer division; a 19200-twip-wide
        // screen and the example above give (19200 - 4650) / 2 = 7275.
        QCOMPARE(QPointF(model.left(), model.top()),
                 QPointF((int(screen.width()) - width) / 2, (int(screen.height()) - height) / 2));
        model.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        // The model's place is the outer corner of the frame, not of the client area.
        QCOMPARE(view().frameGeometry().topLeft(),
                 QPoint(Twips::toPixels(model.left()), Twips::toPixels(model.top())));
        const QPointF started(model.left(), model.top());
        // centerAndSave succeeds and leaves the place unchanged, so it uses the same outer-size
        // formula as start-up.
        QVERIFY(model.centerAndSave());
        QCOMPARE(QPointF(model.left(), model.top()), started);
    }

    void staysOutOfTheTaskbarWhileTheTrayIsThere()
    {
        // With the tray present from init, the window stays out of the taskbar.
        QVERIFY(view().skipsTaskbar());
        bool trayThere = false;
        restartWithoutTray(trayThere);
        // Without a tray the window is shown and listed in the taskbar, so it can still be
        // reached.
        QVERIFY(view().isVisible());
        QVERIFY(!view().skipsTaskbar());
        trayThere = true;
        // Waits for a retried check to see the flag; the taskbar setting follows the tray as soon
        // as it is present.
        QTRY_VERIFY(m_app->mainWindow().trayPresent());
        QVERIFY(view().skipsTaskbar());
    }

    void minimizeButtonAndEscapeHide_data()
    {
        // Runs the hide test once for each way of hiding.
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("button") << false;
        QTest::newRow("Esc") << true;
    }
    void minimizeButtonAndEscapeHide()
    {
        QFETCH(bool, useEscape);
        MainWindow &model = m_app->mainWindow();
        model.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        // Save Position is enabled only while the window shows, as the check after hiding
        // confirms.
        QVERIFY(model.savePositionEnabled());
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        // A tab other than the first, so keeping it after showing again can be observed.
        tabs->setCurrentIndex(2);
        if (useEscape) {
            // Escape is sent to the current page, not to the Minimize button, after activating the
            // window.
            view().activateWindow();
            QTest::keyClick(tabs->currentWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                              Qt::LeftButton);
        }
        // QTRY lets the hide complete later from the event loop as well as at once.
        QTRY_VERIFY(!view().isVisible());
        QVERIFY(!model.isVisible());
        QVERIFY(!model.savePositionEnabled());
        // Showing again keeps the current tab.
        model.showWindow();
        QVERIFY(view().isVisible());
        QCOMPARE(tabs->currentIndex(), 2);
    }

    void withoutTrayTheWindowShowsUntilTheIconIsThere()
    {
        bool trayThere = false;
        restartWithoutTray(trayThere);
        QVERIFY(view().isVisible());
        QVERIFY(!view().isMinimized());
        // Minimize then minimises; nothing hides the window out of reach.
        QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                          Qt::LeftButton);
        QVERIFY(view().isVisible());
        QVERIFY(view().isMinimized());
        // Flipping the flag lets the retried check find the tray, after which Minimize hides the
        // window instead of minimising it.
        trayThere = true;
        QTRY_VERIFY(m_app->mainWindow().trayPresent());
        m_app->mainWindow().showWindow();
        QTest::mouseClick(view().findChild<QPushButton *>(QStringLiteral("Command6")),
                          Qt::LeftButton);
        QTRY_VERIFY(!view().isVisible());
    }

    void timerTabRunsWhileHidden()
    {
        m_app.reset();
        // CRLF line ends in the stored message.
        m_store->put(PersistedValues::messageEntries, PersistedValues::messageEntry,
                     QStringLiteral("stored\r\nmessage"));
        m_app = std::make_unique<Application>(*m_store, *m_clipboard);
        m_app->trayIcon().setAvailabilityCheck([] { return true; });
        m_app->start();

        // Start-up restores the message and writes it back unchanged.
        QCOMPARE(m_app->messageText().text().text(), QStringLiteral("stored\r\nmessage"));
        QCOMPARE(m_store->get(PersistedValues::messageEntries, PersistedValues::messageEntry),
                 std::optional<QString>(QStringLiteral("stored\r\nmessage")));
        m_app->mainWindow().showWindow();
        auto *tabs = view().findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QWidget *page = tabs->widget(3);
        // Text14 exists on page 3 before that page is ever made current, since the whole content
        // is built on the first showing.
        QVERIFY(page->findChild<QLineEdit *>(QStringLiteral("Text14")));
        tabs->setCurrentIndex(3);
        // The edit shows LF only, while the model and the store keep the CRLF text.
        QCOMPARE(page->findChild<QPlainTextEdit *>(QStringLiteral("Text13"))->toPlainText(),
                 QStringLiteral("stored\nmessage"));
        m_app->mainWindow().minimize();
        QVERIFY(!view().isVisible());

        // A countdown goes on behind the tray, and its alarm comes by itself.
        TimerWatch &watch = m_app->timerWatch();
        // A one-second countdown, started while the window is hidden.
        watch.secondsText().set(QStringLiteral("1"));
        watch.toggleRun();
        // The ticker runs for the countdown although no window shows.
        QVERIFY(m_app->secondTicker().isActive());
        // QTRY waits for the countdown to end and open the alarm window without any user action.
        QTRY_VERIFY(m_app->alarmWindow().exists());
        QVERIFY(!watch.isRunning());
        // With nothing left to run and no window to see, the clock rests.
        QVERIFY(!m_app->secondTicker().isActive());
    }

    void clockRestsBehindTheTrayWhileNothingRuns()
    {
        QVERIFY(!view().isVisible());
        QVERIFY(!m_app->secondTicker().isActive());
        // The clock text stays empty until the window first shows.
        QVERIFY(m_app->timerWatch().clockText().isEmpty());

        // The window shows the time at once, and the clock ticks while it shows.
        m_app->mainWindow().showWindow();
        QVERIFY(!m_app->timerWatch().clockText().isEmpty());
        QVERIFY(m_app->secondTicker().isActive());
        m_app->mainWindow().minimize();
        // Hidden with nothing running, the ticker stops at once.
        QVERIFY(!m_app->secondTicker().isActive());

        // A watch started in the window keeps the clock ticking behind the tray.
        m_app->mainWindow().showWindow();
        // Watch mode, so toggleRun starts a watch rather than a countdown.
        m_app->timerWatch().selectWatchMode();
        m_app->timerWatch().toggleRun();
        m_app->mainWindow().minimize();
        QVERIFY(m_app->secondTicker().isActive());
        m_app->timerWatch().toggleRun();
        // Stopping the watch while hidden stops the ticker immediately.
        QVERIFY(!m_app->secondTicker().isActive());
    }

    void trayTipTellsTheRun()
    {
        TimerWatch &watch = m_app->timerWatch();
        // With nothing running the tip is the bare program name.
        QCOMPARE(m_app->trayIcon().toolTip(), QStringLiteral("Quillet"));
        watch.minutesText().set(QStringLiteral("4"));
        watch.secondsText().set(QStringLiteral("59"));
        watch.toggleRun();
        // 4 minutes and 59 seconds appear as 0:04:59, hours first, after an en dash.
        QCOMPARE(m_app->trayIcon().toolTip(), QStringLiteral("Quillet \u2013 Timer: 0:04:59 left"));
        watch.toggleRun();
        // Stopping the run takes the status off the tip again.
        QCOMPARE(m_app->trayIcon().toolTip(), QStringLiteral("Quillet"));
    }

    void trayTipFormat_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tip");
        // A null status gives the bare name; any other status is appended after a spaced en dash.
        QTest::newRow("idle") << QString() << QStringLiteral("Quillet");
        QTest::newRow("timer") << QStringLiteral("Timer: 0:04:59 left")
                               << QStringLiteral("Quillet \u2013 Timer: 0:04:59 left");
        QTest::newRow("watch") << QStringLiteral("Watch at 14:05:00")
                               << QStringLiteral("Quillet \u2013 Watch at 14:05:00");
    }
    void trayTipFormat()
    {
        QFETCH(QString, status);
        QFETCH(QString, tip);
        // trayToolTip is static, so it is checked without an Application.
        QCOMPARE(Application::trayToolTip(status), tip);
    }

    void shutdownClosesTheAlarmWindow()
    {
        m_app->alarmWindow().showAlarm(QStringLiteral("Tea"), QStringLiteral("9:05"));
        // A QPointer becomes null when the view is deleted, so its deletion can be watched after
        // the presenter lets go.
        QPointer<AlarmWindowView> alarm = m_app->alarmWindowPresenter().view();
        QVERIFY(alarm);
        QVERIFY(alarm->isVisible());
        // exitProgram ends the alarm, drops the presenter's view and stops the ticker before
        // returning.
        m_app->mainWindow().exitProgram();
        QVERIFY(!m_app->alarmWindow().exists());
        QVERIFY(!m_app->alarmWindowPresenter().view());
        QVERIFY(!m_app->secondTicker().isActive());
        // QTRY allows the view to be deleted later from the event loop as well as at once.
        QTRY_VERIFY(alarm.isNull());
    }
};

// QTEST_MAIN builds the QApplication these widget tests need and runs each private slot as a test.
QTEST_MAIN(TestMainWindowView)
#include "tst_MainWindowView.moc"
