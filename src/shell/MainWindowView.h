#pragma once

#include <QWidget>

class MainWindow;
class QPushButton;
class QTabWidget;

// The window frmTray: fixed size, no title-bar buttons, no taskbar entry while
// the tray icon is there. It mirrors the MainWindow controller's place, state
// and visibility, and hands the user's moves and the desktop's state changes
// back to it.
class MainWindowView : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindowView(MainWindow &model, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Brings the window to the foreground and gives it the focus.
    void activate();
    // The window's outer size in twips.
    QSizeF outerSizeTwips() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followPlacement();
    void followVisibility();
    void updateWindowFlags();

    MainWindow &m_model;
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_minimize = nullptr;
    bool m_following = false;
};
