#pragma once

#include <QObject>
#include <memory>

class Calculator;
class ClipboardHistory;
class MainWindow;
class MainWindowView;
class SettingsStore;
class SystemClipboard;

// Creates the store, the adapters, the models and the windows, connects them
// and runs start-up. Owns everything for the life of the program.
class Application : public QObject
{
    Q_OBJECT
public:
    // The store and clipboard are passed in so tests can run the whole
    // program on fakes.
    Application(SettingsStore &store, SystemClipboard &clipboard, QObject *parent = nullptr);
    ~Application() override;

    void start();

    MainWindow &mainWindow() const { return *m_mainWindow; }
    MainWindowView &mainWindowView() const { return *m_view; }
    ClipboardHistory &history() const { return *m_history; }
    Calculator &calculator() const { return *m_calculator; }

private:
    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    std::unique_ptr<ClipboardHistory> m_history;
    std::unique_ptr<Calculator> m_calculator;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<MainWindowView> m_view;
};
