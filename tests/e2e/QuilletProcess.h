#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>

// Waits until the condition holds, letting QProcess notice programs that
// ended and read what they print. False when the time runs out first.
bool waitUntil(const std::function<bool()> &condition, int ms);

// The built program as the sessions run it: started with its start-up and
// history reports on, what it says on standard error relayed to the test's
// (less the reports), and ended on request.
class QuilletProcess
{
public:
    // Starts the command (the program, or a wrapper that runs it) and waits
    // only until the process runs.
    bool launch(const QStringList &command, QProcessEnvironment env);
    // Waits until the program has finished its start-up; false when it ended
    // instead or the time ran out.
    bool waitUntilReady(int ms);
    void stop();
    void kill();

    QProcess *process() const { return m_process.get(); }
    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    // Everything the program has said on standard error since it started.
    QByteArray log()
    {
        relay();
        return m_log;
    }
    // How often the program has acted on the clipboard as it is and found
    // nothing more to do: it then sleeps until the clipboard changes.
    int timesSettled()
    {
        relay();
        return m_timesSettled;
    }

private:
    void relay();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_partial;
    QByteArray m_log;
    int m_timesSettled = 0;
    bool m_ready = false;
};
