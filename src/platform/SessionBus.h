#pragma once

#include <QByteArray>
#include <QString>

// With no session bus address, the D-Bus library starts a bus daemon of its
// own through dbus-launch ("autolaunch"). That daemon outlives the program and
// leaves files under ~/.dbus, so the program names the bus it may use instead.
namespace SessionBus {

// The address to put in DBUS_SESSION_BUS_ADDRESS before anything connects,
// or empty to leave the environment alone: an address already set is the
// user's choice, the per-user bus in the runtime directory is used when it
// is there, and otherwise no bus at all.
QByteArray addressWithoutAutolaunch(const QByteArray &current, const QString &runtimeDir);

// Applies that to this process's environment.
void preventAutolaunch();

} // namespace SessionBus
