/*
 * Decides once per run whether the clipboard is read through Wayland data control or through the
 * X11 path, and words the notice logged about it. isWaylandSession looks only at the environment;
 * choose turns that answer and the probe result into a Choice.
 */
#include "ClipboardBackend.h"

bool ClipboardBackend::isWaylandSession()
{
    // Either WAYLAND_DISPLAY being set or XDG_SESSION_TYPE equal to "wayland" counts as a Wayland
    // session.
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

ClipboardBackend::Choice ClipboardBackend::choose(bool waylandSession, WaylandProbe probe,
                                                  const QByteArray &protocol)
{
    // Off Wayland the default Choice has wayland false and an empty message, so nothing is logged.
    if (!waylandSession)
        return {};
    // Every failed probe gets this suffix, explaining what the fallback can and cannot see.
    const QString x11 = QStringLiteral("; reading the clipboard through XWayland, which sees "
                                       "copies in Wayland programs only when the compositor "
                                       "hands them over");
    switch (probe) {
    case WaylandProbe::Available:
        return {true, QStringLiteral("reading the clipboard through the Wayland compositor (%1)")
                          .arg(QString::fromLatin1(protocol))};
    case WaylandProbe::NotBuilt:
        return {false, QStringLiteral("this build has no Wayland clipboard") + x11};
    case WaylandProbe::NoConnection:
        return {false, QStringLiteral("cannot connect to the Wayland compositor") + x11};
    case WaylandProbe::NoDataControl:
        return {false, QStringLiteral("the Wayland compositor offers no data-control protocol "
                                      "(ext_data_control_manager_v1 or "
                                      "zwlr_data_control_manager_v1)") +
                           x11};
    case WaylandProbe::NoSeat:
        return {false, QStringLiteral("the Wayland compositor names no seat") + x11};
    }
    // Reached only for a value outside the enum; it falls back to the default Choice.
    return {};
}
