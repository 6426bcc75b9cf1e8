#include "MainWindowView.h"

#include "Artwork.h"
#include "MainWindow.h"
#include "Twips.h"
#include "WindowPlacement.h"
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

    m_minimize = new QPushButton(Artwork::icon(QStringLiteral("minimize")), tr("Minimize"), this);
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
    connect(&m_model, &MainWindow::trayPresenceChanged, this, &MainWindowView::updateTaskbarEntry);

    // Start-up centres the window by its outer size: the frame is asked for
    // now, so that its answer is there by then or soon after.
    X11WindowHints::requestTitleOnlyFrame(winId());
    m_frame.watch(winId());
    connect(&m_frame, &X11FrameExtents::changed, &m_model, &MainWindow::onOuterSizeChanged);
    updateTaskbarEntry();
}

void MainWindowView::addTab(const QString &iconPath, const QString &caption, PageFactory makePage)
{
    m_pendingTabs.push_back({iconPath, caption, std::move(makePage)});
    if (m_contentBuilt)
        makePendingTabs();
}

void MainWindowView::addFirstShowStep(std::function<void()> step)
{
    if (m_contentBuilt)
        step();
    else
        m_firstShowSteps.push_back(std::move(step));
}

void MainWindowView::buildContent()
{
    if (m_contentBuilt)
        return;
    m_contentBuilt = true;
    // The desktop shows the window's icon only with the window; drawing it
    // at every size it asks for waits until then.
    setWindowIcon(Artwork::icon(QStringLiteral("quillet")));
    for (const auto &step : std::exchange(m_firstShowSteps, {}))
        step();
    makePendingTabs();
}

void MainWindowView::makePendingTabs()
{
    for (auto &tab : std::exchange(m_pendingTabs, {}))
        m_tabs->addTab(tab.makePage(), QIcon(tab.iconPath), tab.caption);
}

void MainWindowView::setVisible(bool visible)
{
    if (visible)
        buildContent();
    QWidget::setVisible(visible);
}

QSizeF MainWindowView::outerSizeTwips()
{
    using namespace std::chrono_literals;
    m_frame.waitForAnswer(100ms);
    const QSize px = WindowPlacement::outerSize(this, m_frame.margins());
    return {Twips::fromPixels(px.width()), Twips::fromPixels(px.height())};
}

void MainWindowView::updateTaskbarEntry()
{
    // No taskbar button while the tray icon leads to the window; without a
    // tray, the taskbar is the way back.
    m_skipsTaskbar = m_model.trayPresent();
    X11WindowHints::setSkipTaskbar(winId(), m_skipsTaskbar);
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
    const bool following = std::exchange(m_following, true);
    WindowPlacement::moveFrameTo(
        this, QPoint(Twips::toPixels(m_model.left()), Twips::toPixels(m_model.top())));
    m_following = following;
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
        if (!isVisible()) {
            updateWindowFlags(); // without a tray icon, the taskbar leads back
            // New flags may have made a new native window.
            m_frame.watch(winId());
            updateTaskbarEntry();
        }
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            followPlacement(); // a minimised window was only half moved
        }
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
