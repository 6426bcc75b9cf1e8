/*
 * Works out the address from the current value and the runtime directory alone; a second function
 * reads those from the environment and writes the answer back when there is one.
 */
#include "SessionBus.h"

#include <QFileInfo>

namespace {

// D-Bus addresses escape every byte outside this set as %xx.
QByteArray escapedAddressValue(const QByteArray &value)
{
    QByteArray escaped;
    for (const char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || QByteArrayView("-_/.\\*").contains(c);
        // Each other byte is taken unsigned and printed as two lower-case hex digits: a blank
        // becomes %20, a newline %0a.
        if (plain)
            escaped += c;
        else
            escaped +=
                '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    }
    return escaped;
}

} // namespace

namespace SessionBus {

QByteArray addressWithoutAutolaunch(const QByteArray &current, const QString &runtimeDir)
{
    // Empty tells preventAutolaunch to leave the variable as it is.
    if (!current.isEmpty())
        return {};
    if (!runtimeDir.isEmpty()) {
        const QString socket = runtimeDir + QStringLiteral("/bus");
        if (QFileInfo::exists(socket))
            return "unix:path=" + escapedAddressValue(QFile::encodeName(socket));
    }
    // Connecting then fails at once, and nothing is started.
    return "disabled:";
}

void preventAutolaunch()
{
    const QByteArray address = addressWithoutAutolaunch(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                                                        qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

} // namespace SessionBus
