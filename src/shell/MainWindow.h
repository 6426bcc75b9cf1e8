#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class SettingsStore;

// The main window's controller: its place on the screen (twips), its state
// and visibility, and the enabled state of the two position entries of the
// tray menu. It runs start-up and shutdown in their fixed order, calling the
// other tools through the steps it is given, and works without a display.
class MainWindow : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Normal,
        Minimised
    };

    // What start-up and shutdown call in the other tools.
    struct Steps
    {
        std::function<void()> addTrayIcon;
        std::function<void()> installTrayHook;
        std::function<void(int slot, const QString &text)> setHistorySlot;
        std::function<void(int slot, const QString &text)> loadPermanentText;
        std::function<void(const QString &text)> setMessageText;
        std::function<void()> loadMemoryState;
        std::function<void()> setRestartMarker;
        std::function<void()> restoreClipboard;
        std::function<void(const QString &text)> reloadCurrentEntry;
        std::function<void()> removeTrayHook;
        std::function<void()> removeTrayIcon;
        std::function<void()> closeInfoWindow;
        std::function<void()> closeAlarmWindow;
        std::function<void()> closeWindow; // the platform close, which ends in shutDown
    };

    // Screen size and the window's outer size, in twips.
    struct Extents
    {
        QSizeF screen;
        QSizeF window;
    };
    using ExtentsProvider = std::function<Extents()>;

    MainWindow(SettingsStore &store, ExtentsProvider extents, Steps steps,
               QObject *parent = nullptr);

    double left() const { return m_left; }
    double top() const { return m_top; }
    State state() const { return m_state; }
    bool isVisible() const { return m_visible; }
    bool savePositionEnabled() const { return m_savePositionEnabled; }
    bool centerAndSaveEnabled() const { return m_centerAndSaveEnabled; }
    bool trayPresent() const { return m_trayPresent; }

    void startUp();
    // The store's values became readable after start-up: the tools take them up
    // as start-up would have; the window stays where it is.
    void reloadStoredValues();
    void applyResizeRule();
    void minimize();
    void showWindow();
    [[nodiscard]] bool savePosition();
    [[nodiscard]] bool centerAndSave();
    void exitProgram();
    void shutDown();

    // Without an icon in the tray, minimising must not hide the window: the
    // window stays reachable through the desktop instead.
    void setTrayPresent(bool present);
    // The desktop restored or minimised the window itself.
    void onWindowStateChanged(State state);
    // The user moved the window by its title bar.
    void onWindowMoved(double left, double top);
    // The window's outer size changed, as when the window manager announces
    // its frame after start-up: an edge that centring placed, and that
    // nothing moved since, is centred again for the new size.
    void onOuterSizeChanged();

    // The number text of a stored edge: no grouping, the locale's separator.
    static QString edgeText(double twips);
    static std::optional<double> parseEdge(const QString &text);

signals:
    void placementChanged();  // left or top
    void visibilityChanged(); // visible or state
    void positionEntriesChanged();
    void trayPresenceChanged();

private:
    void restoreStoredTexts();
    void setVisible(bool visible, State state);
    void moveTo(double left, double top);
    bool writeEdges(const QString &top, const QString &left);
    void setPositionEntries(bool enabled);
    double centredLeft() const;
    double centredTop() const;

    SettingsStore &m_store;
    ExtentsProvider m_extents;
    Steps m_steps;
    double m_left = 0;
    double m_top = 0;
    State m_state = State::Normal;
    bool m_visible = false;
    bool m_savePositionEnabled = true;
    bool m_centerAndSaveEnabled = true;
    bool m_trayPresent = true;
    bool m_leftCentred = false;
    bool m_topCentred = false;
    bool m_startedUp = false;
    bool m_shutDown = false;
};
