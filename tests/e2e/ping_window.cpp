// Measures how long a program leaves its events waiting: pings one of its
// windows (_NET_WM_PING, which Qt answers from its event loop) one ping after
// the other for a while, each answer awaited. For figures by hand, e.g. while
// hostile_owner attacks.
// usage: ping_window WINDOW MILLISECONDS
// Prints "pings <n> longest <ms>" at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_NONE;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: ping_window WINDOW MILLISECONDS\n", stderr);
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const auto total = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 0));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Qt sends the answer to the root window, to those who watch its structure.
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + total;
    long longest = 0, pings = 0;
    for (uint32_t serial = 1; Clock::now() < end; ++serial) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = serial; // stands for the time, tells the answers apart
        message.data.data32[2] = window;
        const auto sent = Clock::now();
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        bool answered = false;
        while (!answered) {
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            if (poll(&fd, 1, 30000) <= 0)
                break; // no answer at all
            while (auto *e = xcb_poll_for_event(c)) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                answered = answered || ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                        m->type == protocols && m->data.data32[1] == serial);
                std::free(e);
            }
            if (xcb_connection_has_error(c))
                return 1;
        }
        if (!answered)
            break;
        const long ms = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        longest = std::max(longest, ms);
        ++pings;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("pings %ld longest %ld\n", pings, longest);
    return 0;
}
