#pragma once

#include <QByteArray>
#include <QString>

// Which adapter reaches the system clipboard, chosen once at start-up. On a
// Wayland session the copies happen in Wayland programs: a compositor that
// offers data control lets the program read them directly. Elsewhere, and
// where the compositor offers none (GNOME), the clipboard is read through X11,
// which on a Wayland session is XWayland and sees only what the compositor
// hands over to it.
class ClipboardBackend
{
public:
    // What the attempt to use Wayland's data control found.
    enum class WaylandProbe
    {
        NotBuilt,
        NoConnection,
        NoDataControl,
        NoSeat,
        Available,
    };
    struct Choice
    {
        bool wayland = false;
        // Said once on standard error; empty off Wayland sessions.
        QString message;
    };

    static bool isWaylandSession();
    static Choice choose(bool waylandSession, WaylandProbe probe, const QByteArray &protocol);
};
