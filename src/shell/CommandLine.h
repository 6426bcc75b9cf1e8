#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Read before anything else starts, so that
// --help and --version work without a display.
struct CommandLine
{
    enum class Action
    {
        Run,     // start, or leave the running instance as it is
        Show,    // show the window of the running instance, or start and show it
        Exit,    // end the running instance as "E&xit Quillet" does
        Help,    // print usage and end
        Version, // print name and version and end
        Error,   // print message and end with exit code 2
    };
    Action action = Action::Run;
    // The usage for Help, the version line for Version, the reason for Error.
    QString message;

    // arguments[0] is the program's name.
    static CommandLine parse(const QStringList &arguments);
};
