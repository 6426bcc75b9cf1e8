#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

class QAction;
class QMenu;

// The tray menu mnuBase: show, clear the clipboard, save or centre the window
// position, info and exit, with three separators and no default entry. Each
// entry runs the operation the wiring gives for it. The menu opens with its
// right edge at the pointer, and entries are chosen with the left button only. Exit runs only after
// the menu's own event handling has returned, since it tears down the tray and the windows.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> showWindow;
        std::function<void()> clearCurrent;
        std::function<void()> savePosition;
        std::function<void()> centerAndSave;
        std::function<void()> openInfoWindow;
        std::function<void()> exitProgram;
    };

    explicit TrayMenu(Actions actions, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    QAction *entry(const QString &name) const;

    // mnuSave and mnuCenter follow the main window's visibility.
    void setPositionEntriesEnabled(bool enabled);

    // Opens the menu to the left of the pointer, kept on the pointer's screen.
    void openTrayMenu();
    void openAt(const QPoint &pointer, const QRect &screen);

    // The menu's top-left corner: its right edge at the pointer and its top at
    // the pointer's height; it turns to the other side of the pointer where the
    // screen ends, and never leaves the screen.
    static QPoint popupPosition(const QPoint &pointer, const QSize &menuSize, const QRect &screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addEntry(const QString &name, const QString &caption,
                      const std::function<void()> &action);
    void addSeparator(const QString &name);

    std::unique_ptr<QMenu> m_menu;
    QAction *m_save = nullptr;
    QAction *m_center = nullptr;
};
