/*
 * Turns the argument list into one CommandLine action, checking in a fixed order: parse errors,
 * stray positional arguments, help, version, then show and exit. Because help and version are
 * checked first, "--help --show --exit" prints the help instead of reporting the conflict.
 */
#include "CommandLine.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QFileInfo>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Clipboard history, permanent texts, a pocket calculator and a timer in "
                       "the notification area. One instance runs per user and display; starting "
                       "it again shows its window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption show(
        QStringLiteral("show"),
        QStringLiteral("Show the window of the running Quillet, or start Quillet and show it. "
                       "Bind a shortcut of your desktop to this to reach the history by "
                       "keyboard."));
    const QCommandLineOption exit(QStringLiteral("exit"),
                                  QStringLiteral("End the running Quillet."));
    parser.addOptions({help, version, show, exit});

    // With an empty list the fallback name is used in error messages and in the help text's usage
    // line.
    const QString program = arguments.isEmpty() ? QStringLiteral("quillet") : arguments.first();
    // Example: program "prog" with reason "unexpected argument 'x'" gives "prog: unexpected
    // argument 'x'", then "Try 'prog --help'." on the next line.
    const auto error = [&](const QString &reason) {
        return CommandLine{Action::Error,
                           QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, reason)};
    };
    if (!parser.parse(arguments))
        return error(parser.errorText());
    // Only the first stray argument is named, however many there are.
    if (!parser.positionalArguments().isEmpty())
        return error(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        // Read before the application object exists, the parser knows no name.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        // Example: "Usage: bin/prog [options]" gives end 15; the 8 characters after "Usage: " are
        // replaced by "prog". If nothing stands between them, end equals 7 and the text is left as
        // it is.
        const auto end = text.indexOf(QStringLiteral(" [options]"));
        if (text.startsWith(usage) && end > usage.size())
            text.replace(usage.size(), end - usage.size(), QFileInfo(program).fileName());
        return {Action::Help, text};
    }
    if (parser.isSet(version))
        return {Action::Version, QStringLiteral("%1 %2\n").arg(QLatin1String(Version::name),
                                                               QLatin1String(Version::number))};
    // Each of show and exit is accepted alone, but not both together.
    if (parser.isSet(show) && parser.isSet(exit))
        return error(QStringLiteral("--show and --exit exclude each other"));
    if (parser.isSet(show))
        return {Action::Show, {}};
    if (parser.isSet(exit))
        return {Action::Exit, {}};
    // No option at all gives the default action, Run, with an empty message.
    return {};
}
