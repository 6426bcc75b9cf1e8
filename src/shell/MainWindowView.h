#pragma once

#include "X11FrameExtents.h"

#include <QWidget>

class MainWindow;
class QPushButton;
class QTabWidget;

// The window frmTray: fixed size, no title-bar buttons, no taskbar entry while
// the tray icon is there. It mirrors the MainWindow controller's place, state
// and visibility, and hands the user's moves, the desktop's state changes and
// the window manager's frame back to it.
class MainWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindowView(MainWindow &model, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Brings the window to the foreground and gives it the focus.
    void activate();
    // The window's outer size in twips, the window manager's frame included.
    // Before the first showing it waits briefly for the frame it asked for.
    QSizeF outerSizeTwips();
    // Whether the window asks to stay out of the taskbar.
    bool skipsTaskbar() const { return m_skipsTaskbar; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followPlacement();
    void followVisibility();
    void updateWindowFlags();
    void updateTaskbarEntry();

    MainWindow &m_model;
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_minimize = nullptr;
    bool m_following = false;
    bool m_skipsTaskbar = false;
    X11FrameExtents m_frame;
};
