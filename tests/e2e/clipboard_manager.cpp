// A clipboard manager as desktops run one: it holds CLIPBOARD_MANAGER, and
// when the owner of the clipboard asks it to save the content before it exits
// (SAVE_TARGETS), it reads the text and serves it as the new owner.
// usage: clipboard_manager
// Prints "ready" once it holds CLIPBOARD_MANAGER, "saved <n> bytes" when it
// has taken a text over, and "refused <reason>" when a save fails.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Owning handle for libxcb replies and events, which libxcb allocates with malloc and the caller
// must release with std::free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}
using Event = Reply<xcb_generic_event_t>;

// The owner asks for the save and then waits five seconds for the answer, so
// a read that gets no answer gives up well before that.
constexpr int readTimeoutMs = 3000;
// Larger texts would have to travel in parts (INCR), which this one leaves out.
constexpr size_t maxServedBytes = 64 * 1024;

// STRING is Latin-1: letters beyond it become '?'.
std::string latin1(const std::string &utf8)
{
    // Decodes only two-byte UTF-8 sequences; ASCII bytes pass through and every other sequence
    // becomes one '?'. Example: "é" is 0xC3 0xA9, so lead 0xC3 gives length 2 and code ((0x03 <<
    // 6) | 0x29) = 0xE9, which is kept; "€" (0xE2 0x82 0xAC) has length 3 and gives '?'.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // A two-byte lead that is the last byte of the input has no continuation byte, so it falls
        // to the else branch and becomes '?'.
        if (length == 2 && i + 1 < utf8.size()) {
            const unsigned code =
                ((lead & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
            out += code < 0x100 ? static_cast<char>(code) : '?';
        } else {
            out += length == 1 ? static_cast<char>(lead) : '?';
        }
        i += length;
    }
    return out;
}

class ClipboardManager
{
public:
    // Uses the first screen's root and creates a 1x1 input-only window that selects
    // PropertyChange, so serverTime() can see notifies for its own property.
    explicit ClipboardManager(xcb_connection_t *connection) : m_connection(connection)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        // Each atom() call is a blocking round trip; interning creates names the server does not
        // yet know.
        m_managerSelection = atom("CLIPBOARD_MANAGER");
        m_clipboard = atom("CLIPBOARD");
        m_saveTargets = atom("SAVE_TARGETS");
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
        m_text = atom("TEXT");
        m_incr = atom("INCR");
        m_manager = atom("MANAGER");
        m_received = atom("_CLIPBOARD_MANAGER_DATA");
        m_stamp = atom("_CLIPBOARD_MANAGER_STAMP");
        m_null = atom("NULL");
    }

    // Needs a real server timestamp, both for the ownership request and for the MANAGER message
    // that follows.
    bool takeManagerSelection()
    {
        const xcb_timestamp_t time = serverTime();
        xcb_set_selection_owner(m_connection, m_window, m_managerSelection, time);
        // Setting an owner has no reply, so ownership is confirmed by asking the server who holds
        // the selection now.
        if (owner(m_managerSelection) != m_window)
            return false;
        // Managers announce themselves to programs that wait for one.
        xcb_client_message_event_t message{};
        // The MANAGER message carries the timestamp, the selection and the owning window in
        // data32[0..2], and goes to the root window for clients that select StructureNotify there.
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_root;
        message.type = m_manager;
        message.data.data32[0] = time;
        message.data.data32[1] = m_managerSelection;
        message.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        return true;
    }

    int run()
    {
        for (;;) {
            // Events set aside by waitFor() are handled first, in arrival order, before new ones
            // are read.
            Event event = m_deferred.empty() ? nextEvent(-1) : takeDeferred();
            // Returns 1 when the connection has broken; returns 0 when handle() reports that
            // CLIPBOARD_MANAGER was lost.
            if (!event)
                return 1; // the server has gone
            if (!handle(event.get()))
                return 0;
        }
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto r = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t owner(xcb_atom_t selection)
    {
        auto r = reply(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
        return r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    }

    Event takeDeferred()
    {
        Event event = std::move(m_deferred.front());
        m_deferred.pop_front();
        return event;
    }

    // The next event from the server; none once the time is up (ms < 0:
    // waits as long as it takes) or the connection has broken.
    Event nextEvent(int ms)
    {
        xcb_flush(m_connection);
        // With ms < 0 this deadline is never used, because the wait stays -1.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Checks events libxcb has already queued before touching the socket; poll() alone
            // would miss them.
            if (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
                return Event(event, &std::free);
            if (xcb_connection_has_error(m_connection))
                return Event(nullptr, &std::free);
            int wait = -1;
            if (ms >= 0) {
                wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
                if (wait <= 0)
                    return Event(nullptr, &std::free);
            }
            // poll() only wakes the loop; the next pass reads the event or recomputes the time
            // left. Example: with ms = 3000 and 1200 ms gone, the wait is 1800.
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, wait);
        }
    }

    // Waits for one event; the others are handled afterwards, in order.
    Event waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted, int ms)
    {
        // Unwanted events go to m_deferred instead of being dropped. A SelectionRequest that
        // arrives during a save is therefore answered after the save ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
            // A spent budget passes 0, so events already queued are still examined once before
            // giving up.
            Event event = nextEvent(left > 0 ? left : 0);
            if (!event || wanted(event.get()))
                return event;
            m_deferred.push_back(std::move(event));
        }
    }

    // A timestamp from the server: ownership taken with CurrentTime cannot
    // be told apart from later changes.
    xcb_timestamp_t serverTime()
    {
        // Appending zero bytes leaves the property unchanged, but the server still sends a
        // PropertyNotify that carries its current time.
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_STRING,
                            8, 0, nullptr);
        Event event = waitFor(
            [this](const xcb_generic_event_t *e) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
                return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                       notify->window == m_window && notify->atom == m_stamp;
            },
            readTimeoutMs);
        // Falls back to CurrentTime if no notify arrives within readTimeoutMs.
        return event ? reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->time
                     : XCB_CURRENT_TIME;
    }

    bool handle(const xcb_generic_event_t *event)
    {
        // Masking with 0x7f clears the bit that marks events delivered by SendEvent, so sent and
        // native events are matched alike.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            // Only SAVE_TARGETS on the manager selection triggers a save. Any request on CLIPBOARD
            // is served, and everything else is refused with a None property.
            if (request->selection == m_managerSelection && request->target == m_saveTargets)
                save(*request);
            else if (request->selection == m_clipboard)
                serve(*request);
            else
                notify(*request, XCB_ATOM_NONE);
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
            // After losing CLIPBOARD the manager keeps running but refuses further clipboard
            // requests.
            if (clear->selection == m_clipboard)
                m_ownsClipboard = false;
            // Another manager has taken over.
            return clear->selection != m_managerSelection;
        }
        default:
            return true;
        }
    }

    // Converts the clipboard to the target on our own window; the data, or
    // nothing when the owner refuses or does not answer.
    std::optional<std::string> convert(xcb_atom_t target, xcb_timestamp_t time,
                                       xcb_atom_t *type = nullptr)
    {
        // Clears the receiving property first so that a value left by an earlier conversion is
        // never read as this answer.
        xcb_delete_property(m_connection, m_window, m_received);
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_received, time);
        Event event = waitFor(
            [this, target](const xcb_generic_event_t *e) {
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
                return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                       notify->requestor == m_window && notify->selection == m_clipboard &&
                       notify->target == target;
            },
            readTimeoutMs);
        // A None property in the notify means the owner refused this target.
        if (!event ||
            reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property ==
                XCB_ATOM_NONE)
            return std::nullopt;
        // Reads and deletes the property. The length is counted in 32-bit units: 65536 / 4 + 1 =
        // 16385 units, which is 65540 bytes. Any remainder (bytes_after) therefore means a larger
        // value, and that value is refused like INCR.
        auto r = reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_received, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             maxServedBytes / 4 + 1),
            nullptr));
        if (!r || r->type == m_incr || r->bytes_after != 0)
            return std::nullopt;
        if (type)
            *type = r->type;
        return std::string(static_cast<const char *>(xcb_get_property_value(r.get())),
                           size_t(xcb_get_property_value_length(r.get())));
    }

    // The steps run in order: a timestamp, the owner's TARGETS, a check that UTF8_STRING is
    // offered, the UTF-8 text itself, then taking CLIPBOARD. The first failure is named in the
    // "refused" line.
    void save(const xcb_selection_request_event_t &request)
    {
        const char *failure = nullptr;
        const xcb_timestamp_t time = serverTime();
        const std::optional<std::string> targets = convert(m_targets, time);
        std::vector<xcb_atom_t> offered;
        if (targets) {
            // The TARGETS answer is read as raw 32-bit atoms; trailing bytes that do not fill a
            // whole atom are ignored.
            offered.resize(targets->size() / sizeof(xcb_atom_t));
            std::memcpy(offered.data(), targets->data(), offered.size() * sizeof(xcb_atom_t));
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<std::string> text;
        if (!targets)
            failure = "no targets";
        else if (std::find(offered.begin(), offered.end(), m_utf8) == offered.end())
            failure = "no text";
        else if (!(text = convert(m_utf8, time, &type)) || type != m_utf8)
            failure = "unreadable text";
        if (!failure) {
            // A fresh timestamp, so this ownership is later than the old owner's.
            xcb_set_selection_owner(m_connection, m_window, m_clipboard, serverTime());
            if (owner(m_clipboard) == m_window) {
                m_ownsClipboard = true;
                m_content = *text;
            } else {
                failure = "clipboard not taken";
            }
        }
        if (failure) {
            std::printf("refused %s\n", failure);
            std::fflush(stdout);
            // A failed save is answered with None, so the owner learns that nothing was saved.
            notify(request, XCB_ATOM_NONE);
            return;
        }
        std::printf("saved %zu bytes\n", m_content.size());
        std::fflush(stdout);
        // SAVE_TARGETS only has a side effect: its answer is empty, of type NULL.
        const xcb_atom_t property = request.property ? request.property : request.target;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            m_null, 32, 0, nullptr);
        notify(request, property);
    }

    void serve(const xcb_selection_request_event_t &request)
    {
        const xcb_atom_t property = request.property ? request.property : request.target;
        // Refuses everything while the clipboard is not held, and also when the content exceeds 64
        // KiB, since it could not be sent in one property.
        if (!m_ownsClipboard || m_content.size() > maxServedBytes) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        if (request.target == m_targets) {
            // Lists exactly the four targets that the branches below answer.
            const xcb_atom_t offered[] = {m_targets, m_utf8, XCB_ATOM_STRING, m_text};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, 4, offered);
        } else if (request.target == m_utf8 || request.target == m_text) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                m_utf8, 8, uint32_t(m_content.size()), m_content.data());
        } else if (request.target == XCB_ATOM_STRING) {
            const std::string bytes = latin1(m_content);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_STRING, 8, uint32_t(bytes.size()), bytes.data());
        } else {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        notify(request, property);
    }

    // Echoes the request's time, selection and target. An empty event mask delivers the notify to
    // the client that created the requestor window.
    void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = property;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&answer));
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_managerSelection = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE,
               m_saveTargets = XCB_ATOM_NONE, m_targets = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE,
               m_text = XCB_ATOM_NONE, m_incr = XCB_ATOM_NONE, m_manager = XCB_ATOM_NONE,
               m_received = XCB_ATOM_NONE, m_stamp = XCB_ATOM_NONE, m_null = XCB_ATOM_NONE;
    // Events set aside by waitFor(), handled by run() before any new event.
    std::deque<Event> m_deferred;
    // The saved text. It is served only while m_ownsClipboard is true, which takeManager never
    // sets; only a successful save() sets it.
    std::string m_content;
    bool m_ownsClipboard = false;
};

} // namespace

// Exit codes: 2 means no X connection; 1 means the manager selection could not be taken or the
// server went away; 0 means another manager took over.
int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("clipboard_manager: no X connection\n", stderr);
        return 2;
    }
    ClipboardManager manager(connection);
    if (!manager.takeManagerSelection()) {
        std::fputs("clipboard_manager: another manager holds CLIPBOARD_MANAGER\n", stderr);
        xcb_disconnect(connection);
        return 1;
    }
    // Flushed at once because stdout may be a pipe, and the reader waits for "ready" before going
    // on.
    std::puts("ready");
    std::fflush(stdout);
    const int code = manager.run();
    xcb_disconnect(connection);
    return code;
}
