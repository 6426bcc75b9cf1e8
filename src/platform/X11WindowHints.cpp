#include "X11WindowHints.h"

#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace X11WindowHints {

void requestTitleOnlyFrame(WId window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window)
        return;
    xcb_connection_t *c = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    // flags: functions and decorations; functions: move; decorations:
    // border and title.
    constexpr uint32_t functionsFlag = 1, decorationsFlag = 2;
    constexpr uint32_t funcMove = 4;
    constexpr uint32_t decorBorder = 2, decorTitle = 8;
    const std::array<uint32_t, 5> hints{functionsFlag | decorationsFlag, funcMove,
                                        decorBorder | decorTitle, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom->atom, atom->atom, 32,
                        hints.size(), hints.data());
    std::free(atom);
    xcb_flush(c);
}

} // namespace X11WindowHints
