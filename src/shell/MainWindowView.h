#pragma once

#include "X11FrameExtents.h"

#include <QWidget>
#include <functional>
#include <vector>

class MainWindow;
class QPushButton;
class QTabWidget;

// The window frmTray: fixed size, no title-bar buttons, no taskbar entry while
// the tray icon is there. It mirrors the MainWindow controller's place, state
// and visibility, and hands the user's moves, the desktop's state changes and
// the window manager's frame back to it.
//
// The window spends most of its life hidden: what only a shown window needs
// (the tabs and their pages, the brand header, the window icon) is made just
// before it first shows, so that start-up costs the bare window alone: the
// tab row alone would load the font database.
class MainWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindowView(MainWindow &model, QWidget *parent = nullptr);

    using PageFactory = std::function<QWidget *()>;

    QTabWidget *tabs() const { return m_tabs; }
    // A tab that is added, with its icon and page, when the window first
    // shows; tabs keep the order they are given in.
    void addTab(const QString &iconPath, const QString &caption, PageFactory makePage);
    // Runs once, just before the window first shows.
    void addFirstShowStep(std::function<void()> step);
    // Whether the pages and first-show steps have run.
    bool isContentBuilt() const { return m_contentBuilt; }
    // Brings the window to the foreground and gives it the focus.
    void activate();
    // The window's outer size in twips, the window manager's frame included.
    // Before the first showing it waits briefly for the frame it asked for.
    QSizeF outerSizeTwips();
    // Whether the window asks to stay out of the taskbar.
    bool skipsTaskbar() const { return m_skipsTaskbar; }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followPlacement();
    void followVisibility();
    void updateWindowFlags();
    void updateTaskbarEntry();
    void buildContent();
    void makePendingTabs();

    MainWindow &m_model;
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_minimize = nullptr;
    bool m_following = false;
    bool m_skipsTaskbar = false;
    X11FrameExtents m_frame;
    struct PendingTab
    {
        QString iconPath;
        QString caption;
        PageFactory makePage;
    };
    std::vector<PendingTab> m_pendingTabs;
    std::vector<std::function<void()>> m_firstShowSteps;
    bool m_contentBuilt = false;
};
