/*
 * Builds and wires the program's objects: the clipboard history, three permanent texts, the
 * calculator, the message text, the timer watch with its three time fields, the info and alarm
 * windows, the main window model with a view made on demand, and the tray icon and menu.
 * MainWindow drives start-up and exit through the Steps callbacks set here. The order in which it
 * runs them decides when the tray icon appears, when the view is made and when stored values reach
 * the models. A SecondTicker feeds the timer watch only while the window is visible or a timer
 * runs, and shutDown stops it for good. Tray clicks are ignored until the installTrayHook step has
 * run.
 */
#include "Application.h"

#include "AlarmWindow.h"
#include "AlarmWindowPresenter.h"
#include "Artwork.h"
#include "BrandHeader.h"
#include "Calculator.h"
#include "CalculatorTab.h"
#include "ClipboardHistory.h"
#include "HistoryTab.h"
#include "InfoWindow.h"
#include "InfoWindowController.h"
#include "Logging.h"
#include "MainWindow.h"
#include "MainWindowView.h"
#include "MessageText.h"
#include "PermanentText.h"
#include "PermanentTextsTab.h"
#include "QtClock.h"
#include "Screen.h"
#include "SecondTicker.h"
#include "SettingsStore.h"
#include "TimeField.h"
#include "TimerTab.h"
#include "TimerWatch.h"
#include "TrayIcon.h"
#include "TrayMenu.h"

#include <QApplication>

Application::Application(SettingsStore &store, SystemClipboard &clipboard, QObject *parent)
    : QObject(parent), m_store(store), m_clipboard(clipboard)
{
    // The history is made first because the permanent texts and the message text below take it by
    // reference.
    m_history = std::make_unique<ClipboardHistory>(m_store, m_clipboard);
    // Slots are numbered 1 to 3 while the array is indexed 0 to 2, so slot 1 lives in
    // m_permanentTexts[0]; loadPermanentText and permanentText() both subtract one.
    for (int k = 0; k < 3; ++k)
        m_permanentTexts[k] =
            std::make_unique<PermanentText>(k + 1, m_store, m_clipboard, *m_history);
    m_calculator = std::make_unique<Calculator>(m_store, m_clipboard);
    m_info = std::make_unique<InfoWindowController>(&Screen::primarySizeTwips);
    m_clock = std::make_unique<QtClock>();
    m_message = std::make_unique<MessageText>(m_store, m_clipboard, *m_history);
    m_alarm = std::make_unique<AlarmWindow>(&Screen::primarySizeTwips);
    // The alarm window is made just above, so this callback can use m_alarm whenever the watch
    // reports an alarm.
    m_timerWatch = std::make_unique<TimerWatch>(
        *m_clock, *m_message, [this](const QString &messageLine, const QString &timeLine) {
            m_alarm->showAlarm(messageLine, timeLine);
        });
    m_timeFields = {std::make_unique<TimeField>(*m_timerWatch, TimeField::Which::Hours),
                    std::make_unique<TimeField>(*m_timerWatch, TimeField::Which::Minutes),
                    std::make_unique<TimeField>(*m_timerWatch, TimeField::Which::Seconds)};
    // Each window the presenter hands over gets a header made with new and not kept here; a click
    // on it opens the info window.
    m_alarmPresenter = std::make_unique<AlarmWindowPresenter>(*m_alarm, [this](QWidget *window) {
        new BrandHeader(window, BrandHeader::alarmWindowPlacement(),
                        [this] { m_info->openInfoWindow(); });
    });

    MainWindow::Steps steps;
    // This lambda uses m_trayIcon, which is made further down in this constructor, so the step
    // must not run before the constructor has finished; start() is where MainWindow starts up.
    steps.addTrayIcon = [this] {
        m_trayIcon->addTrayIcon();
        // If the icon is not yet visible, the shownInTray connection below sets the flag to true
        // once it is.
        m_mainWindow->setTrayPresent(m_trayIcon->isVisibleInTray());
        // The window is made once the icon is on its way to the tray: its
        // requests to the window manager also send the tray's on.
        makeView();
    };
    // The flag gates the tray's click handlers below, so clicks that arrive before this step, or
    // after removeTrayHook, do nothing.
    steps.installTrayHook = [this] { m_trayHookInstalled = true; };
    steps.setHistorySlot = [this](int k, const QString &text) { m_history->setSlot(k, text); };
    // k is 1-based here; at() throws std::out_of_range for any k outside 1 to 3.
    steps.loadPermanentText = [this](int k, const QString &text) {
        m_permanentTexts.at(k - 1)->loadPermanentText(text);
    };
    steps.setMessageText = [this](const QString &text) { m_message->loadMessage(text); };
    steps.loadMemoryState = [this] { m_calculator->loadMemoryState(); };
    steps.setRestartMarker = [this] { m_history->setRestartMarker(); };
    steps.restoreClipboard = [this] { m_history->restoreClipboard(); };
    steps.reloadCurrentEntry = [this](const QString &text) { m_history->reloadCurrent(text); };
    steps.removeTrayHook = [this] { m_trayHookInstalled = false; };
    steps.removeTrayIcon = [this] { m_trayIcon->removeTrayIcon(); };
    steps.closeInfoWindow = [this] { m_info->closeInfoWindow(); };
    steps.closeAlarmWindow = [this] { m_alarm->close(); };
    // The view is closed only if it was ever made. shutDown runs again on aboutToQuit and in the
    // destructor, so it must stay harmless when repeated.
    steps.closeWindow = [this] {
        if (m_view)
            m_view->close();
        shutDown();
        QCoreApplication::quit();
    };

    // The extents lambda calls mainWindowView(), which makes the view on the spot if start-up has
    // not made it yet.
    m_mainWindow = std::make_unique<MainWindow>(
        m_store,
        [this] {
            return MainWindow::Extents{Screen::primarySizeTwips(),
                                       mainWindowView().outerSizeTwips()};
        },
        steps);
    // A store that could not be read at start-up hands over its values when it can.
    m_store.setReloadHandler([this] { m_mainWindow->reloadStoredValues(); });
    m_ticker = std::make_unique<SecondTicker>(*m_clock);
    // The ticker drives the watch, and both visibility and run-status changes re-evaluate whether
    // it should tick; the direct call below sets the state at start.
    connect(m_ticker.get(), &SecondTicker::tick, m_timerWatch.get(), &TimerWatch::tick);
    connect(m_mainWindow.get(), &MainWindow::visibilityChanged, this, [this] { updateTicking(); });
    connect(m_timerWatch.get(), &TimerWatch::runStatusChanged, this, [this] { updateTicking(); });
    updateTicking();

    TrayMenu::Actions actions;
    actions.showWindow = [this] { showFromTray(); };
    actions.clearCurrent = [this] { m_history->clearCurrent(); };
    actions.savePosition = [this] {
        if (!m_mainWindow->savePosition())
            qCWarning(lcShell) << "could not store the window position";
    };
    actions.centerAndSave = [this] {
        if (!m_mainWindow->centerAndSave())
            qCWarning(lcShell) << "could not store the window position";
    };
    actions.openInfoWindow = [this] { m_info->openInfoWindow(); };
    actions.exitProgram = [this] { exitProgram(); };
    m_trayMenu = std::make_unique<TrayMenu>(actions);

    TrayIcon::Handlers handlers;
    handlers.showFromTray = [this] {
        if (m_trayHookInstalled)
            showFromTray();
    };
    handlers.openTrayMenu = [this] {
        if (m_trayHookInstalled)
            m_trayMenu->openTrayMenu();
    };
    // The tip starts from the watch's current run status and follows it through the
    // runStatusChanged connection.
    m_trayIcon = std::make_unique<TrayIcon>(Artwork::icon(QStringLiteral("quillet")),
                                            trayToolTip(m_timerWatch->runStatus()), handlers);
    connect(m_timerWatch.get(), &TimerWatch::runStatusChanged, this,
            [this] { m_trayIcon->setToolTip(trayToolTip(m_timerWatch->runStatus())); });
    connect(m_trayIcon.get(), &TrayIcon::shownInTray, this,
            [this] { m_mainWindow->setTrayPresent(true); });

    connect(m_mainWindow.get(), &MainWindow::positionEntriesChanged, this,
            [this] { m_trayMenu->setPositionEntriesEnabled(m_mainWindow->savePositionEnabled()); });
    // Set once now, because the connection above acts only when the signal is emitted.
    m_trayMenu->setPositionEntriesEnabled(m_mainWindow->savePositionEnabled());

    // Quitting by any route stops ticking before the objects are destroyed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { shutDown(); });
}

// The clock ticks while someone may see it or a countdown or watch runs; a
// program idle in the tray does not wake up every second for a hidden label.
void Application::updateTicking()
{
    // After shutDown nothing restarts the ticker, even if visibility or run-status signals still
    // arrive during teardown.
    if (m_ticksEnded)
        return;
    // Example: window hidden and no timer running gives wanted false; an active ticker is then
    // stopped, and an inactive one is left alone.
    const bool wanted = m_mainWindow->isVisible() || m_timerWatch->isRunning();
    if (wanted == m_ticker->isActive())
        return;
    if (wanted) {
        // Each time ticking goes from off to on, the watch is told to resume before the ticker
        // starts.
        m_timerWatch->resumeTicks();
        m_ticker->start();
    } else {
        m_ticker->stop();
    }
}

Application::~Application()
{
    // The store outlives this object, and the handler captures this, so the handler is cleared
    // before the members go.
    m_store.setReloadHandler({});
    shutDown();
}

void Application::shutDown()
{
    m_ticksEnded = true;
    m_mainWindow->shutDown();
    m_ticker->stop();
}

QString Application::trayToolTip(const QString &runStatus)
{
    const QString name = QStringLiteral("Quillet");
    // An empty status gives the bare name; a status such as "00:04:12" gives the name, a spaced en
    // dash, then "00:04:12".
    return runStatus.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + runStatus;
}

void Application::start()
{
    m_mainWindow->startUp();
}

void Application::makeView()
{
    // The view is made at most once, so both the addTrayIcon step and mainWindowView() can call
    // this without side effects.
    if (m_view)
        return;
    m_view = std::make_unique<MainWindowView>(*m_mainWindow);
    // The header is made on the window's first show and kept in m_header.
    m_view->addFirstShowStep([this] {
        m_header = std::make_unique<BrandHeader>(m_view.get(), BrandHeader::mainWindowPlacement(),
                                                 [this] { m_info->openInfoWindow(); });
    });

    // The pages are made when the window first shows; the models behind them
    // are loaded at start-up all the same.
    m_view->addTab(QStringLiteral(":/icons/tab-history.svg"), tr("Quillet"),
                   [this] { return new HistoryTab(*m_history); });
    // The tab gets the permanent texts in slot order 1, 2, 3.
    m_view->addTab(QStringLiteral(":/icons/tab-notes.svg"), tr("Quilnote"), [this] {
        return new PermanentTextsTab(
            {m_permanentTexts[0].get(), m_permanentTexts[1].get(), m_permanentTexts[2].get()});
    });
    m_view->addTab(QStringLiteral(":/icons/tab-calculator.svg"), tr("Quilsum"),
                   [this] { return new CalculatorTab(*m_calculator); });
    // The time fields are passed in the order hours, minutes, seconds, as m_timeFields was filled.
    m_view->addTab(QStringLiteral(":/icons/tab-timer.svg"), tr("Quiltick"), [this] {
        return new TimerTab(*m_timerWatch,
                            {m_timeFields[0].get(), m_timeFields[1].get(), m_timeFields[2].get()},
                            *m_message);
    });
}

MainWindowView &Application::mainWindowView()
{
    // Makes the view here if it is asked for before the addTrayIcon step.
    makeView();
    return *m_view;
}

// Shows the window at its place and tab, and brings it to the front.
void Application::showFromTray()
{
    m_mainWindow->showWindow();
    mainWindowView().activate();
}

void Application::exitProgram()
{
    m_mainWindow->exitProgram();
}
