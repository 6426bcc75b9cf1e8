#include "Application.h"

#include "Calculator.h"
#include "CalculatorTab.h"
#include "ClipboardHistory.h"
#include "HistoryTab.h"
#include "MainWindow.h"
#include "MainWindowView.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>

Application::Application(SettingsStore &store, SystemClipboard &clipboard, QObject *parent)
    : QObject(parent), m_store(store), m_clipboard(clipboard)
{
    m_history = std::make_unique<ClipboardHistory>(m_store, m_clipboard);
    m_calculator = std::make_unique<Calculator>(m_store, m_clipboard);

    MainWindow::Steps steps;
    steps.setHistorySlot = [this](int k, const QString &text) { m_history->setSlot(k, text); };
    steps.loadMemoryState = [this] { m_calculator->loadMemoryState(); };
    steps.setRestartMarker = [this] { m_history->setRestartMarker(); };
    steps.closeWindow = [this] {
        m_view->close();
        m_mainWindow->shutDown();
        QCoreApplication::quit();
    };

    m_mainWindow = std::make_unique<MainWindow>(
        m_store,
        [this] {
            return MainWindow::Extents{MainWindowView::screenSizeTwips(), m_view->outerSizeTwips()};
        },
        steps);
    m_view = std::make_unique<MainWindowView>(*m_mainWindow);

    QTabWidget *tabs = m_view->tabs();
    tabs->addTab(new HistoryTab(*m_history), QIcon(QStringLiteral(":/icons/tab-history.svg")),
                 tr("Quillet"));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/tab-notes.svg")), tr("Quilnote"));
    tabs->addTab(new CalculatorTab(*m_calculator),
                 QIcon(QStringLiteral(":/icons/tab-calculator.svg")), tr("Quilsum"));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/tab-timer.svg")), tr("Quiltick"));
    tabs->setCurrentIndex(0);

    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_mainWindow->shutDown(); });
}

Application::~Application() = default;

void Application::start()
{
    m_mainWindow->startUp();
}
