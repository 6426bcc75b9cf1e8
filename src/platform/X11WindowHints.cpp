#include "X11WindowHints.h"

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace X11WindowHints {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::char_traits<char>::length(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether the window manager lists the atom in _NET_SUPPORTED.
bool supported(xcb_connection_t *c, xcb_atom_t wanted)
{
    const xcb_window_t root = rootOf(c);
    if (!root || !wanted)
        return false;
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!r || r->format != 32 || r->type != XCB_ATOM_ATOM)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

bool isMapped(xcb_connection_t *c, xcb_window_t window)
{
    auto r =
        reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return r && r->map_state != XCB_MAP_STATE_UNMAPPED;
}

void sendToRoot(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type,
                const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
}

// _MOTIF_WM_HINTS: flags, functions, decorations.
constexpr uint32_t functionsFlag = 1, decorationsFlag = 2;
constexpr uint32_t funcMove = 4, funcClose = 32;
constexpr uint32_t decorBorder = 2, decorTitle = 8, decorMenu = 16;

void setMotifHints(WId window, uint32_t functions, uint32_t decorations)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t hintsAtom = atom(c, "_MOTIF_WM_HINTS");
    if (!hintsAtom)
        return;
    const std::array<uint32_t, 5> hints{functionsFlag | decorationsFlag, functions, decorations, 0,
                                        0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), hintsAtom, hintsAtom, 32,
                        hints.size(), hints.data());
    xcb_flush(c);
}

} // namespace

void requestTitleOnlyFrame(WId window)
{
    setMotifHints(window, funcMove, decorBorder | decorTitle);
}

void requestDialogFrame(WId window)
{
    setMotifHints(window, funcClose, decorBorder | decorTitle | decorMenu);
}

void setSkipTaskbar(WId window, bool skip)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const auto w = xcb_window_t(window);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (!state || !skipTaskbar)
        return;
    if (isMapped(c, w)) {
        // A shown window's state belongs to the window manager: ask it.
        constexpr uint32_t remove = 0, add = 1, sourceApplication = 1;
        sendToRoot(c, w, state, {skip ? add : remove, skipTaskbar, 0, sourceApplication, 0});
    } else {
        // A hidden one takes the state it shows with from its own property.
        auto r = reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
        std::vector<xcb_atom_t> atoms;
        if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
            atoms.assign(values, values + xcb_get_property_value_length(r.get()) / 4);
        }
        std::erase(atoms, skipTaskbar);
        if (skip)
            atoms.push_back(skipTaskbar);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.data());
    }
    xcb_flush(c);
}

std::optional<QMargins> frameExtents(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return std::nullopt;
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (!extents)
        return std::nullopt;
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window), extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!r || r->format != 32 || r->type != XCB_ATOM_CARDINAL ||
        xcb_get_property_value_length(r.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
    // The property lists left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

bool requestFrameExtents(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (!supported(c, request))
        return false;
    sendToRoot(c, xcb_window_t(window), request, {0, 0, 0, 0, 0});
    xcb_flush(c);
    return true;
}

} // namespace X11WindowHints
