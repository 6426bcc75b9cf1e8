#include "Application.h"
#include "QtSystemClipboard.h"
#include "SqliteSettingsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStartUp, "quillet.startup", QtWarningMsg)

namespace {

// Milliseconds since the kernel started this process.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which sits in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A background program cannot watch the clipboard through Qt's Wayland
    // backend; XWayland can.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        std::fputs("quillet: no display. Start it inside a desktop session, or under a virtual "
                   "one: xvfb-run -s '-screen 0 1280x1024x24' quillet\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QStringLiteral("1.4"));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setQuitOnLastWindowClosed(false);

    SqliteSettingsStore store(SqliteSettingsStore::defaultPath());
    QtSystemClipboard clipboard(QGuiApplication::clipboard());
    Application quillet(store, clipboard);
    quillet.start();
    // Reported once the first events after start-up have run.
    QTimer::singleShot(0, &app, [] {
        qCDebug(lcStartUp, "ready after %.0f ms, resident memory %ld KiB", msSinceProcessStart(),
                residentKiB());
    });
    return app.exec();
}
