#include "X11FrameExtents.h"

#include "X11WindowHints.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Null without a QGuiApplication or outside X11, which is how the constructor knows to stay
// inactive.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb replies are allocated with malloc and belong to the caller, so they are released with free
// when the holder goes out of scope.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

// Creates the atom if the server lacks it; a failed request gives XCB_ATOM_NONE, which is zero.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::char_traits<char>::length(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads at most 1024 32-bit units; an absent property has type NONE and format 0, so returning
// early also keeps the division by format from running. The count is in elements: 20 bytes at
// format 32 gives 5.
void copyProperty(xcb_connection_t *c, xcb_window_t from, xcb_window_t to, xcb_atom_t property)
{
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, from, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, r->type, r->format,
                        uint32_t(xcb_get_property_value_length(r.get()) / (r->format / 8)),
                        xcb_get_property_value(r.get()));
}

} // namespace

X11FrameExtents::X11FrameExtents(QObject *parent) : QObject(parent)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    m_extentsAtom = atom(c, "_NET_FRAME_EXTENTS");
    if (m_extentsAtom)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11FrameExtents::~X11FrameExtents()
{
    dropStandIn();
    if (m_extentsAtom && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Watching the same window again does nothing; read() fails when no frame, or an empty one, is
// announced, and only then is the question asked.
void X11FrameExtents::watch(WId window)
{
    if (!m_extentsAtom || window == m_window)
        return;
    m_window = window;
    if (!read(window))
        ask();
}

void X11FrameExtents::ask()
{
    dropStandIn();
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr));
    if (!screen || !geometry)
        return;
    // A window with the same size and the hints that decide the frame.
    const auto standIn = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, screen->root, 0, 0, geometry->width,
                      geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    for (const char *name : {"WM_NORMAL_HINTS", "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_STATE", "_MOTIF_WM_HINTS"})
        copyProperty(c, xcb_window_t(m_window), standIn, atom(c, name));
    // Recorded before the request so a failed request can destroy it.
    m_standIn = standIn;
    if (!X11WindowHints::requestFrameExtents(standIn))
        dropStandIn();
    xcb_flush(c);
}

void X11FrameExtents::dropStandIn()
{
    if (!m_standIn)
        return;
    if (xcb_connection_t *c = connection()) {
        xcb_destroy_window(c, xcb_window_t(m_standIn));
        xcb_flush(c);
    }
    m_standIn = 0;
}

void X11FrameExtents::waitForAnswer(std::chrono::milliseconds limit)
{
    // Polls the property: the answer's event would only come through the
    // event loop, which is what the caller cannot wait for.
    QDeadlineTimer deadline(limit);
    while (m_standIn && !read(m_standIn) && !deadline.hasExpired())
        QThread::msleep(2);
}

bool X11FrameExtents::read(WId window)
{
    const std::optional<QMargins> now = X11WindowHints::frameExtents(window);
    // A window manager that lets a window go (hidden, or minimised and then
    // hidden) strips its frame first: that is no frame to place it by.
    if (!now || (window == m_window && now->isNull()))
        return false;
    // A usable answer on either window ends the open question.
    if (window == m_standIn || window == m_window)
        dropStandIn();
    if (now != m_margins) {
        m_margins = now;
        emit changed();
    }
    return true;
}

bool X11FrameExtents::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask strips the flag marking events sent by another client. The filter always returns
    // false, so Qt still gets every event.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    // A withdrawn window loses the property; the frame it had is still the
    // best guess for its next showing.
    if (notify->atom == m_extentsAtom && notify->state == XCB_PROPERTY_NEW_VALUE &&
        (notify->window == m_window || (m_standIn && notify->window == m_standIn)))
        read(notify->window);
    return false;
}
