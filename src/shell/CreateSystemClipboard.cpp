/*
 * Probes Wayland data control when the build includes it and the session is Wayland, maps the
 * adapter's availability onto ClipboardBackend's probe values, and lets ClipboardBackend decide.
 * The Wayland adapter is returned only when the choice says Wayland and an adapter exists; in
 * every other case a Qt adapter wraps the given QClipboard.
 */
#include "CreateSystemClipboard.h"

#include "ClipboardBackend.h"
#include "Logging.h"
#include "QtSystemClipboard.h"

#ifdef QUILLET_HAVE_WAYLAND
#include "WaylandSystemClipboard.h"
#endif

std::unique_ptr<SystemClipboard> createSystemClipboard(QClipboard *clipboard)
{
    using WaylandProbe = ClipboardBackend::WaylandProbe;
    const bool waylandSession = ClipboardBackend::isWaylandSession();
    // Without Wayland support compiled in, the probe stays NotBuilt, which choose reports as a
    // build with no Wayland clipboard.
    WaylandProbe probe = WaylandProbe::NotBuilt;
    QByteArray protocol;
    std::unique_ptr<SystemClipboard> wayland;
#ifdef QUILLET_HAVE_WAYLAND
    if (waylandSession) {
        WaylandSystemClipboard::Availability availability{};
        auto adapter = WaylandSystemClipboard::open(&availability);
        switch (availability) {
        case WaylandSystemClipboard::Availability::Available:
            probe = WaylandProbe::Available;
            // The adapter is used here only in the Available case.
            protocol = adapter->protocol();
            break;
        case WaylandSystemClipboard::Availability::NoConnection:
            probe = WaylandProbe::NoConnection;
            break;
        case WaylandSystemClipboard::Availability::NoDataControl:
            probe = WaylandProbe::NoDataControl;
            break;
        case WaylandSystemClipboard::Availability::NoSeat:
            probe = WaylandProbe::NoSeat;
            break;
        }
        // The adapter is kept whatever the probe found. It is returned only if the choice picks
        // Wayland, and is otherwise destroyed when this function returns.
        wayland = std::move(adapter);
    }
#endif
    const ClipboardBackend::Choice choice =
        ClipboardBackend::choose(waylandSession, probe, protocol);
    // The message is empty off Wayland sessions, so nothing is logged there.
    if (!choice.message.isEmpty())
        qCInfo(lcClipboard).noquote() << choice.message;
    if (choice.wayland && wayland)
        return wayland;
    return std::make_unique<QtSystemClipboard>(clipboard);
}
