#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <chrono>
#include <optional>
#include <qwindowdefs.h>

// Follows the frame the window manager puts around one window. Before the
// window first shows, the frame it will get is asked for, so that the window
// can be placed by its outer size; every later change the window manager
// announces is reported. Without X11 it knows nothing and reports nothing.
//
// The question goes through a stand-in window with the same hints: some
// window managers (openbox 3.6) leave the asked-about window half managed,
// after which it can no longer be minimised and withdrawn properly.
class X11FrameExtents : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11FrameExtents(QObject *parent = nullptr);
    ~X11FrameExtents() override;

    // Follows this window from now on and asks for its frame if none is
    // announced yet. A new window keeps the last frame known as a guess.
    void watch(WId window);
    // Whether there is a window manager to ask: an X11 session.
    bool isAvailable() const { return m_extentsAtom != 0; }
    // The frame last announced: left, top, right and bottom in pixels.
    std::optional<QMargins> margins() const { return m_margins; }
    // Waits for an awaited frame, at most the given time; later answers
    // still come as changes.
    void waitForAnswer(std::chrono::milliseconds limit);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The window manager announced a frame of another size.
    void changed();

private:
    bool read(WId window);
    void ask();
    void dropStandIn();

    WId m_window = 0;
    WId m_standIn = 0;
    std::optional<QMargins> m_margins;
    quint32 m_extentsAtom = 0;
};
