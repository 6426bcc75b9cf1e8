#pragma once

#include "X11FrameExtents.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <functional>

class InfoWindow;

// Keeps at most one info window. openInfoWindow creates it on demand, centres
// it on the screen by its outer size, frame included, and brings it to the
// front; a later call brings the same window to the front, restored if it was
// minimised after all. closeInfoWindow destroys it, and the next open creates
// it afresh. The window is modeless and has no owner.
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
    // Where the open window was placed, in twips: its outer top-left corner.
    QPoint windowPosition() const { return m_position; }
    // The open window's outer size in twips, as far as its frame is known.
    QSizeF outerSizeTwips() const;

    // The centring rule for both axes: the difference rounded to whole twips
    // (ties to even), then halved toward zero.
    static QPoint centredPosition(const QSizeF &screen, const QSizeF &window);

private:
    void place();

    ScreenSize m_screenSize;
    X11FrameExtents m_frame;
    QPointer<InfoWindow> m_window;
    QPoint m_position;
};
