// Offers content on the Wayland selection in several types at once through
// the compositor's data control, which wl-copy cannot do, and serves it until
// another program takes the selection.
// usage: wayland_offer [--hang] TYPE=VALUE [TYPE=VALUE ...]   (VALUE @FILE: the file's bytes)
// With --hang it keeps every request's pipe open and never writes, as a
// program that has frozen.
// Prints "offered" once it holds the selection, then "asked <type>" for every
// request it gets, and "cancelled <ms>" when another program took the
// selection, <ms> after it held it.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace {

std::map<std::string, std::string> offered;
wl_seat *seat = nullptr;
zwlr_data_control_manager_v1 *manager = nullptr;
zwlr_data_control_source_v1 *source = nullptr;
zwlr_data_control_offer_v1 *latestOffer = nullptr;
bool cancelled = false;
bool hang = false;
std::vector<int> heldPipes;

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void onGlobalRemove(void *, wl_registry *, uint32_t)
{
}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

void onSend(void *, zwlr_data_control_source_v1 *, const char *type, int32_t fd)
{
    std::printf("asked %s\n", type);
    std::fflush(stdout);
    if (hang) {
        heldPipes.push_back(fd);
        return;
    }
    const auto it = offered.find(type);
    if (it != offered.end()) {
        const std::string &value = it->second;
        size_t written = 0;
        while (written < value.size()) {
            const ssize_t n = write(fd, value.data() + written, value.size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    close(fd);
}
void onCancelled(void *, zwlr_data_control_source_v1 *)
{
    cancelled = true;
}
const zwlr_data_control_source_v1_listener sourceListener = {onSend, onCancelled};

void onOfferType(void *, zwlr_data_control_offer_v1 *, const char *)
{
}
const zwlr_data_control_offer_v1_listener offerListener = {onOfferType};

void onDataOffer(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, nullptr);
}
void onSelection(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    if (latestOffer)
        zwlr_data_control_offer_v1_destroy(latestOffer);
    latestOffer = offer;
}
void onFinished(void *, zwlr_data_control_device_v1 *)
{
}
void onPrimary(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *)
{
}
const zwlr_data_control_device_v1_listener deviceListener = {onDataOffer, onSelection, onFinished,
                                                             onPrimary};

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hang") == 0) {
            hang = true;
            continue;
        }
        const char *eq = std::strchr(argv[i], '=');
        // A mime type's parameters hold a '=' of their own.
        if (eq && std::memchr(argv[i], ';', size_t(eq - argv[i])))
            eq = std::strchr(eq + 1, '=');
        if (!eq) {
            std::fprintf(stderr, "usage: wayland_offer TYPE=VALUE ...\n");
            return 2;
        }
        std::string value = eq + 1;
        if (!value.empty() && value.front() == '@') {
            std::ifstream file(value.substr(1), std::ios::binary);
            value.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        offered[std::string(argv[i], size_t(eq - argv[i]))] = value;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_offer: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "wayland_offer: the compositor offers no data control\n");
        return 1;
    }
    zwlr_data_control_device_v1 *device =
        zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_add_listener(device, &deviceListener, nullptr);
    source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, nullptr);
    for (const auto &[type, value] : offered)
        zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_device_v1_set_selection(device, source);
    // Once the compositor has answered, the selection is ours.
    wl_display_roundtrip(display);
    std::printf("offered\n");
    std::fflush(stdout);
    const auto held = std::chrono::steady_clock::now();
    while (!cancelled && wl_display_dispatch(display) >= 0) {
    }
    const std::chrono::duration<double, std::milli> heldFor =
        std::chrono::steady_clock::now() - held;
    std::printf("cancelled %.1f\n", heldFor.count());
    std::fflush(stdout);
    zwlr_data_control_source_v1_destroy(source);
    wl_display_disconnect(display);
    return 0;
}
