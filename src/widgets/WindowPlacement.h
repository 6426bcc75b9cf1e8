#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <optional>

class QWidget;

// Where a top-level window goes is a matter of its outer size and outer
// top-left corner, the window manager's frame included.
namespace WindowPlacement {

// The window's outer size in pixels: its inside with the frame the window
// manager announced around it, or else with the frame Qt knows of.
QSize outerSize(const QWidget *window, const std::optional<QMargins> &announcedFrame);

// Puts the window's outer top-left corner at the given place in pixels.
// Unlike QWidget::move alone, this holds for a window whose native window
// exists but has not shown yet.
void moveFrameTo(QWidget *window, const QPoint &topLeft);

} // namespace WindowPlacement
