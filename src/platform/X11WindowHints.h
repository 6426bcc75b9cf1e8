#pragma once

#include <qwindowdefs.h>

// Window-manager hints Qt does not offer. Without an X11 connection (other
// platforms, tests) these do nothing.
namespace X11WindowHints {

// Asks for a frame with a title and a border only: no window menu and no
// minimise, maximise or close buttons, where the window manager honours it.
void requestTitleOnlyFrame(WId window);

} // namespace X11WindowHints
