/*
 * Starts the tray program. It parses the command line, answers help, version and errors without a
 * GUI, and checks that a display can be reached. A SingleInstance claim decides whether this
 * process runs the program or hands its "show" or "exit" request to the instance already running.
 * The first instance builds the application on a lazily opened settings store and the system
 * clipboard, listens for later requests and runs the event loop.
 */
#include "Application.h"
#include "CommandLine.h"
#include "CreateSystemClipboard.h"
#include "DeferredSettingsStore.h"
#include "Logging.h"
#include "ProcessStats.h"
#include "QuitOnSignals.h"
#include "SessionBus.h"
#include "SingleInstance.h"
#include "SqliteSettingsStore.h"
#include "Version.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <cstdio>

namespace {

QByteArray requestFor(CommandLine::Action action)
{
    // A plain second start shows the window, as a click on the tray icon does.
    return action == CommandLine::Action::Exit ? QByteArrayLiteral("exit")
                                               : QByteArrayLiteral("show");
}

} // namespace

int main(int argc, char *argv[])
{
    // Parsed before QApplication exists, so help, version and argument errors need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = CommandLine::parse(arguments);
    // Exit codes: 0 after help or version, 2 for a bad command line.
    switch (command.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(command.message.toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fputs(command.message.toLocal8Bit().constData(), stderr);
        return 2;
    default:
        break;
    }

    // A background program cannot watch the clipboard through Qt's Wayland
    // backend; XWayland can.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Checked before QApplication is created; the exit code is 2, as for a bad command line.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        std::fputs("quillet: no display. Start it inside a desktop session, or under a virtual "
                   "one: xvfb-run -s '-screen 0 1280x1024x24' quillet\n",
                   stderr);
        return 2;
    }

    QCoreApplication::setApplicationName(QLatin1String(Version::name));
    SingleInstance instance(SingleInstance::runtimeDirectory(), SingleInstance::currentDisplay());
    const SingleInstance::Role role = instance.claim();
    // Another instance holds the claim, so the request goes to it. The exit code is 0 if it is
    // delivered and 1 if not.
    if (role == SingleInstance::Role::Other) {
        if (instance.send(requestFor(command.action)))
            return 0;
        std::fputs("quillet: Quillet runs already but does not answer\n", stderr);
        return 1;
    }
    // Asking to exit when nothing runs is not an error.
    if (command.action == CommandLine::Action::Exit) {
        std::fputs("quillet: Quillet is not running\n", stderr);
        return 0;
    }
    // With the Unknown role the program starts but never listens, since listening below needs the
    // First role.
    if (role == SingleInstance::Role::Unknown)
        qCWarning(lcShell) << "cannot tell whether Quillet runs already; starting anyway";

    SessionBus::preventAutolaunch();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(Version::name));
    QApplication::setApplicationVersion(QLatin1String(Version::number));
    QApplication::setDesktopFileName(QStringLiteral("quillet"));
    // Closing the window leaves the program running.
    QApplication::setQuitOnLastWindowClosed(false);

    // The file is opened when start-up first reads a value, after the tray
    // icon has been sent on its way.
    DeferredSettingsStore store(
        [] { return std::make_unique<SqliteSettingsStore>(SqliteSettingsStore::defaultPath()); });
    const std::unique_ptr<SystemClipboard> clipboard =
        createSystemClipboard(QGuiApplication::clipboard());
    // Declared after store and clipboard, so quillet is destroyed first and both still exist while
    // it goes away.
    Application quillet(store, *clipboard);
    quillet.start();
    if (command.action == CommandLine::Action::Show)
        quillet.showFromTray();
    // A failed listen leaves this instance running without answering later starts.
    if (role == SingleInstance::Role::First && instance.listen()) {
        QObject::connect(&instance, &SingleInstance::requested, &quillet,
                         [&quillet](const QByteArray &request) {
                             if (request == "exit")
                                 quillet.exitProgram();
                             else
                                 quillet.showFromTray();
                         });
    }
    QuitOnSignals quitOnSignals;
    // Reported once the first events after start-up have run.
    QTimer::singleShot(0, &app, [] {
        qCDebug(lcStartUp, "ready after %.0f ms, resident memory %lld KiB",
                ProcessStats::msSinceProcessStart(), ProcessStats::residentKiB());
    });
    return app.exec();
}
