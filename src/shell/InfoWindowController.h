#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <functional>

class InfoWindow;

// Keeps at most one info window. openInfoWindow creates it on demand, centres
// it on the screen once at creation and brings it to the front; a later call
// only brings the same window to the front. closeInfoWindow destroys it, and
// the next open creates it afresh. The window is modeless and has no owner.
class InfoWindowController : public QObject
{
    Q_OBJECT

public:
    // The full screen size in twips, asked for each time a window is created.
    using ScreenSize = std::function<QSizeF()>;

    explicit InfoWindowController(ScreenSize screenSize, QObject *parent = nullptr);
    ~InfoWindowController() override;

    void openInfoWindow();
    void closeInfoWindow();

    bool isOpen() const { return m_window != nullptr; }
    InfoWindow *window() const { return m_window; }
    // Where the open window was placed at creation, in twips.
    QPoint windowPosition() const { return m_position; }

    // The centring rule for both axes: the difference rounded to whole twips
    // (ties to even), then halved toward zero.
    static QPoint centredPosition(const QSizeF &screen, const QSizeF &window);

private:
    ScreenSize m_screenSize;
    QPointer<InfoWindow> m_window;
    QPoint m_position;
};
