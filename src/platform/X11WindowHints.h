#pragma once

#include <QMargins>
#include <optional>
#include <qwindowdefs.h>

// Window-manager hints Qt does not offer. Without an X11 connection (other
// platforms, tests) these do nothing and know nothing.
namespace X11WindowHints {

// Asks for a frame with a title and a border only: no window menu and no
// minimise, maximise or close buttons, where the window manager honours it.
void requestTitleOnlyFrame(WId window);

// Asks for a fixed dialog frame: a title with a close button, and nothing
// that minimises, maximises, moves or resizes the window.
void requestDialogFrame(WId window);

// Keeps the window out of the taskbar, or lets it in again. Works on a
// hidden window (for its next showing) and on a shown one.
void setSkipTaskbar(WId window, bool skip);

// The frame the window manager has announced for the window (left, top,
// right, bottom), or nothing while it has not.
std::optional<QMargins> frameExtents(WId window);

// Asks the window manager to announce the frame a window not yet shown will
// get. False when the window manager does not offer that.
bool requestFrameExtents(WId window);

} // namespace X11WindowHints
