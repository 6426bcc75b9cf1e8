#pragma once

#include <QObject>
#include <array>
#include <memory>

class AlarmWindow;
class AlarmWindowPresenter;
class BrandHeader;
class Calculator;
class ClipboardHistory;
class InfoWindowController;
class MainWindow;
class MainWindowView;
class MessageText;
class PermanentText;
class QtClock;
class SecondTicker;
class SettingsStore;
class SystemClipboard;
class TimeField;
class TimerWatch;
class TrayIcon;
class TrayMenu;

// Creates the models, the windows and the tray, connects them and runs
// start-up. Owns everything for the life of the program.
class Application : public QObject
{
    Q_OBJECT
public:
    // The store and clipboard are passed in so tests can run the whole
    // program on fakes.
    Application(SettingsStore &store, SystemClipboard &clipboard, QObject *parent = nullptr);
    ~Application() override;

    void start();
    // What a click on the tray icon does: the window at its place, in front.
    void showFromTray();
    // What "E&xit Quillet" does.
    void exitProgram();

    MainWindow &mainWindow() const { return *m_mainWindow; }
    // Made at start-up right after the tray icon, or here if asked for first.
    MainWindowView &mainWindowView();
    ClipboardHistory &history() const { return *m_history; }
    Calculator &calculator() const { return *m_calculator; }
    PermanentText &permanentText(int slot) const { return *m_permanentTexts.at(slot - 1); }
    TrayMenu &trayMenu() const { return *m_trayMenu; }
    TrayIcon &trayIcon() const { return *m_trayIcon; }
    InfoWindowController &info() const { return *m_info; }
    TimerWatch &timerWatch() const { return *m_timerWatch; }
    MessageText &messageText() const { return *m_message; }
    AlarmWindow &alarmWindow() const { return *m_alarm; }
    AlarmWindowPresenter &alarmWindowPresenter() const { return *m_alarmPresenter; }
    SecondTicker &secondTicker() const { return *m_ticker; }

    // The tray icon's tip: the program's name, and a running timer or watch.
    static QString trayToolTip(const QString &runStatus);

private:
    void shutDown();
    void makeView();
    void updateTicking();

    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    std::unique_ptr<ClipboardHistory> m_history;
    std::array<std::unique_ptr<PermanentText>, 3> m_permanentTexts;
    std::unique_ptr<Calculator> m_calculator;
    std::unique_ptr<QtClock> m_clock;
    std::unique_ptr<MessageText> m_message;
    std::unique_ptr<AlarmWindow> m_alarm;
    std::unique_ptr<TimerWatch> m_timerWatch;
    std::array<std::unique_ptr<TimeField>, 3> m_timeFields;
    std::unique_ptr<SecondTicker> m_ticker;
    bool m_ticksEnded = false;
    std::unique_ptr<InfoWindowController> m_info;
    std::unique_ptr<AlarmWindowPresenter> m_alarmPresenter;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<MainWindowView> m_view;
    std::unique_ptr<BrandHeader> m_header;
    std::unique_ptr<TrayMenu> m_trayMenu;
    std::unique_ptr<TrayIcon> m_trayIcon;
    bool m_trayHookInstalled = false;
};
