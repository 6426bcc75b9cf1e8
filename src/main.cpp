#include "Application.h"
#include "Logging.h"
#include "ProcessStats.h"
#include "QtSystemClipboard.h"
#include "QuitOnSignals.h"
#include "SessionBus.h"
#include "SqliteSettingsStore.h"
#include "Version.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstdio>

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

    SessionBus::preventAutolaunch();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(Version::name));
    QApplication::setApplicationVersion(QLatin1String(Version::number));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    QApplication::setQuitOnLastWindowClosed(false);

    SqliteSettingsStore store(SqliteSettingsStore::defaultPath());
    QtSystemClipboard clipboard(QGuiApplication::clipboard());
    Application quillet(store, clipboard);
    quillet.start();
    QuitOnSignals quitOnSignals;
    // Reported once the first events after start-up have run.
    QTimer::singleShot(0, &app, [] {
        qCDebug(lcStartUp, "ready after %.0f ms, resident memory %lld KiB",
                ProcessStats::msSinceProcessStart(), ProcessStats::residentKiB());
    });
    return app.exec();
}
