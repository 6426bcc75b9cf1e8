#include "WindowPlacement.h"

#include <QWidget>
#include <QWindow>

QSize WindowPlacement::outerSize(const QWidget *window,
                                 const std::optional<QMargins> &announcedFrame)
{
    // QWidget::frameGeometry learns the frame only once the window shows; the
    // native window knows it as soon as it exists.
    const QWindow *handle = window->windowHandle();
    const QMargins frame = announcedFrame.value_or(handle ? handle->frameMargins() : QMargins());
    return window->size().grownBy(frame);
}

void WindowPlacement::moveFrameTo(QWidget *window, const QPoint &topLeft)
{
    window->move(topLeft);
    // Once the native window exists, QWidget::move places the inside of a
    // hidden window; the frame's place must be asked for explicitly. Not for
    // a minimised one: X would map it again.
    QWindow *handle = window->windowHandle();
    if (handle && !window->isMinimized())
        handle->setFramePosition(topLeft);
}
