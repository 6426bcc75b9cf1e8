// A clipboard owner that misbehaves on purpose, for the attacks a clipboard
// reader must survive.
// usage: hostile_owner MODE [--announce N] [--limit N] [--count N] [--parts N]
//   endless  a text in parts (INCR) without end: parts until --limit bytes
//            (default 1 GiB), the size announced as --announce (default 1024)
//   single   a text of --limit bytes in one property, built up by appending
//            (on a loaded machine the reader may give up waiting first)
//   targets  lists --count (default 60000) formats, new names on every
//            request, and no text
//   integer  offers UTF8_STRING and answers with an INTEGER
//   dies     sends --parts (default 3) parts of a text, then exits mid-transfer
// Prints "offered <owner window>" once it holds the clipboard, "asked
// <target> <requestor window>" for every request and "sent <bytes>" when a transfer has ended.
// Exits when another program takes the clipboard.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}
using Event = Reply<xcb_generic_event_t>;

struct Options
{
    std::string mode;
    uint64_t announce = 1024;
    uint64_t limit = uint64_t(1) << 30;
    uint32_t count = 60000;
    int parts = 3;
};

class HostileOwner
{
public:
    HostileOwner(xcb_connection_t *c, Options options) : m_c(c), m_options(std::move(options))
    {
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
        m_incr = atom("INCR");
        // Requests larger than the server takes would end the connection.
        m_largestRequest = size_t(xcb_get_maximum_request_length(c)) * 4 - 1024;
        m_partBytes = std::min<size_t>(256 * 1024, m_largestRequest);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
    }

    bool takeClipboard()
    {
        // A real server time, from a property change of our own.
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_targets, XCB_ATOM_ATOM, 32, 0,
                            nullptr);
        xcb_flush(m_c);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (Event e{xcb_wait_for_event(m_c), &std::free}) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                time = reinterpret_cast<xcb_property_notify_event_t *>(e.get())->time;
                break;
            }
        }
        xcb_set_selection_owner(m_c, m_window, m_clipboard, time);
        auto owner = reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
        return owner && owner->owner == m_window;
    }

    xcb_window_t window() const { return m_window; }

    int run()
    {
        while (Event e{xcb_wait_for_event(m_c), &std::free}) {
            switch (e->response_type & 0x7f) {
            case 0: // an error: a requestor window that has gone
                if (reinterpret_cast<xcb_generic_error_t *>(e.get())->error_code == XCB_WINDOW)
                    m_transfer = {};
                break;
            case XCB_SELECTION_CLEAR:
                return 0;
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t *>(e.get()));
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto *n = reinterpret_cast<xcb_property_notify_event_t *>(e.get());
                if (m_transfer.requestor && n->window == m_transfer.requestor &&
                    n->atom == m_transfer.property && n->state == XCB_PROPERTY_DELETE)
                    sendPart();
                break;
            }
            default:
                break;
            }
            xcb_flush(m_c);
        }
        return 1;
    }

private:
    struct Transfer
    {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        uint64_t sent = 0;
        int parts = 0;
    };

    xcb_atom_t atom(const std::string &name)
    {
        auto r = reply(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.c_str()), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    std::string atomName(xcb_atom_t a)
    {
        auto r = reply(xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr));
        return r ? std::string(xcb_get_atom_name_name(r.get()),
                               size_t(xcb_get_atom_name_name_length(r.get())))
                 : std::to_string(a);
    }

    void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = request.time;
        n.requestor = request.requestor;
        n.selection = request.selection;
        n.target = request.target;
        n.property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&n));
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        std::printf("asked %s 0x%x\n", atomName(request.target).c_str(), request.requestor);
        std::fflush(stdout);
        const xcb_atom_t property = request.property ? request.property : request.target;
        if (request.target == m_targets) {
            std::vector<xcb_atom_t> list{m_targets};
            if (m_options.mode == "targets")
                addNewNames(&list);
            else
                list.push_back(m_utf8);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
            notify(request, property);
            return;
        }
        if (request.target != m_utf8 || m_options.mode == "targets") {
            notify(request, XCB_NONE);
            return;
        }
        if (m_options.mode == "integer") {
            const uint32_t value = 0x44434241; // "ABCD" when taken as bytes
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &value);
            notify(request, property);
            return;
        }
        if (m_options.mode == "single") {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_utf8, 8,
                                0, nullptr);
            // As few requests as the server allows, so the answer comes in time.
            const std::string part(m_largestRequest, 'x');
            for (uint64_t sent = 0; sent < m_options.limit; sent += part.size())
                xcb_change_property(m_c, XCB_PROP_MODE_APPEND, request.requestor, property, m_utf8,
                                    8, uint32_t(part.size()), part.data());
            notify(request, property);
            std::printf("sent %llu\n", static_cast<unsigned long long>(m_options.limit));
            std::fflush(stdout);
            return;
        }
        // In parts: each follows when the requestor deletes the last one.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, request.requestor, XCB_CW_EVENT_MASK, &events);
        const auto announced = uint32_t(std::min<uint64_t>(m_options.announce, UINT32_MAX));
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32, 1,
                            &announced);
        notify(request, property);
        m_transfer = {request.requestor, property, 0, 0};
    }

    void addNewNames(std::vector<xcb_atom_t> *list)
    {
        ++m_round;
        std::vector<xcb_intern_atom_cookie_t> cookies;
        cookies.reserve(m_options.count);
        for (uint32_t i = 0; i < m_options.count; ++i) {
            const std::string name = "x-hostile/" + std::to_string(getpid()) + "-" +
                                     std::to_string(m_round) + "-" + std::to_string(i);
            cookies.push_back(xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.c_str()));
        }
        for (auto cookie : cookies) {
            auto r = reply(xcb_intern_atom_reply(m_c, cookie, nullptr));
            if (r)
                list->push_back(r->atom);
        }
    }

    void sendPart()
    {
        Transfer &t = m_transfer;
        if (m_options.mode == "dies" && t.parts == m_options.parts) {
            xcb_flush(m_c);
            _exit(0); // in the middle of the transfer
        }
        if (t.sent >= m_options.limit) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, m_utf8, 8, 0,
                                nullptr);
            std::printf("sent %llu\n", static_cast<unsigned long long>(t.sent));
            std::fflush(stdout);
            m_transfer = {};
            return;
        }
        const std::string part(m_partBytes, 'x');
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, m_utf8, 8,
                            uint32_t(part.size()), part.data());
        t.sent += part.size();
        ++t.parts;
    }

    xcb_connection_t *m_c;
    Options m_options;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard, m_targets, m_utf8, m_incr;
    size_t m_largestRequest;
    size_t m_partBytes;
    Transfer m_transfer;
    uint64_t m_round = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    if (argc < 2) {
        std::fputs("usage: hostile_owner endless|single|targets|integer|dies [--announce N] "
                   "[--limit N] [--count N] [--parts N]\n",
                   stderr);
        return 2;
    }
    options.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const uint64_t value = std::strtoull(argv[i + 1], nullptr, 0);
        if (name == "--announce")
            options.announce = value;
        else if (name == "--limit")
            options.limit = value;
        else if (name == "--count")
            options.count = uint32_t(value);
        else if (name == "--parts")
            options.parts = int(value);
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("hostile_owner: no X connection\n", stderr);
        return 2;
    }
    HostileOwner owner(c, options);
    if (!owner.takeClipboard()) {
        std::fputs("hostile_owner: could not take the clipboard\n", stderr);
        return 1;
    }
    std::printf("offered 0x%x\n", owner.window());
    std::fflush(stdout);
    return owner.run();
}
