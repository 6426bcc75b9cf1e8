#include "MainWindowView.h"

#include "MainWindow.h"
#include "Twips.h"
#include "X11WindowHints.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

MainWindowView::MainWindowView(MainWindow &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmTray"));
    setWindowTitle(QStringLiteral("Quillet"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillet.svg")));
    setAccessibleName(QStringLiteral("Quillet"));
    setFixedSize(Twips::toPixels(5412), Twips::toPixels(6504));
    updateWindowFlags();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setGeometry(Twips::rect(120, 840, 5172, 4812));
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setUsesScrollButtons(false);
    // Four tabs share one row, as wide as the control.
    m_tabs->tabBar()->setExpanding(true);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 2px; }"));
    m_tabs->setDocumentMode(false);

    m_minimize =
        new QPushButton(QIcon(QStringLiteral(":/icons/minimize.svg")), tr("Minimize"), this);
    m_minimize->setObjectName(QStringLiteral("Command6"));
    m_minimize->setToolTip(tr("Minimize Quillet"));
    m_minimize->setAccessibleName(tr("Minimize"));
    m_minimize->setAccessibleDescription(tr("Minimize Quillet"));
    m_minimize->setGeometry(Twips::rect(120, 5760, 5172, 612));
    m_minimize->setAutoDefault(false);
    connect(m_minimize, &QPushButton::clicked, &m_model, &MainWindow::minimize);

    // Esc anywhere in the window presses "Minimize".
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_minimize, &QPushButton::click);

    connect(&m_model, &MainWindow::placementChanged, this, &MainWindowView::followPlacement);
    connect(&m_model, &MainWindow::visibilityChanged, this, &MainWindowView::followVisibility);
}

QSizeF MainWindowView::outerSizeTwips() const
{
    const QSize px = frameGeometry().size();
    return {Twips::fromPixels(px.width()), Twips::fromPixels(px.height())};
}

void MainWindowView::updateWindowFlags()
{
    // No close, minimise or maximise box; no taskbar entry while the tray
    // icon is the way back to the window.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_model.trayPresent())
        flags |= Qt::Tool;
    if (flags != windowFlags())
        setWindowFlags(flags);
}

void MainWindowView::followPlacement()
{
    m_following = true;
    move(Twips::toPixels(m_model.left()), Twips::toPixels(m_model.top()));
    m_following = false;
}

void MainWindowView::followVisibility()
{
    m_following = true;
    if (!m_model.isVisible()) {
        hide();
        updateWindowFlags(); // a hidden window takes new flags without flicker
    } else if (m_model.state() == MainWindow::State::Minimised) {
        showMinimized();
    } else {
        if (!isVisible())
            updateWindowFlags(); // without a tray icon, the taskbar leads back
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        X11WindowHints::requestTitleOnlyFrame(winId());
        show();
    }
    m_following = false;
}

void MainWindowView::activate()
{
    raise();
    activateWindow();
}

void MainWindowView::closeEvent(QCloseEvent *event)
{
    // The window manager's close (Alt+F4) only hides the window, as the
    // "Minimize" button does; the program ends through "Exit" or the session.
    if (event->spontaneous()) {
        event->ignore();
        m_model.minimize();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindowView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!m_following && isVisible())
        m_model.onWindowMoved(Twips::fromPixels(frameGeometry().x()),
                              Twips::fromPixels(frameGeometry().y()));
}

void MainWindowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !m_following) {
        m_model.onWindowStateChanged(isMinimized() ? MainWindow::State::Minimised
                                                   : MainWindow::State::Normal);
    }
}
