/*
 * Runs the program under test as a child process with its start-up and history debug categories
 * on, and reads its standard error line by line. relay() keeps each complete line in the log. It
 * turns the "ready after" and "poll sleeps" reports into a ready flag and a counter, drops those
 * and the "poll skipped" lines, and passes every other line on to the test's own standard error.
 * launch() must come first. waitUntilReady(), log() and timesSettled() each pull pending output
 * through relay() before they answer.
 */
#include "QuilletProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>

// Each round runs the event loop for up to 20 ms, so QProcess can deliver its read and finish
// signals, then sleeps 10 ms. The condition is tested before the deadline, so a condition that
// already holds returns true even when ms is zero.
bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

bool QuilletProcess::launch(const QStringList &command, QProcessEnvironment env)
{
    m_process = std::make_unique<QProcess>();
    m_partial.clear();
    m_log.clear();
    m_timesSettled = 0;
    m_ready = false;
    // Start-up reports under quillet.startup once it has finished; the
    // history says when it has acted on the clipboard and sleeps.
    QString rules = env.value(QStringLiteral("QT_LOGGING_RULES"));
    // The caller's rules are kept, and the two debug rules go last, so they win over an earlier
    // rule for the same category.
    if (!rules.isEmpty())
        rules += u';';
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               rules + QStringLiteral("quillet.startup.debug=true;quillet.history.debug=true"));
    m_process->setProcessEnvironment(env);
    // Standard output goes straight to the test's output, while standard error stays readable for
    // relay().
    m_process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { relay(); });
    m_process->start(command.first(), command.mid(1));
    return m_process->waitForStarted(20000);
}

bool QuilletProcess::waitUntilReady(int ms)
{
    if (!m_process)
        return false;
    waitUntil(
        [&] {
            relay();
            // Stops early when the process has ended, so a crash during start-up does not cost the
            // whole wait.
            return m_ready || m_process->state() == QProcess::NotRunning;
        },
        ms);
    // Running is checked again, because the program may have reported ready and then ended.
    return m_ready && isRunning();
}

void QuilletProcess::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    // It is killed only if it ignores terminate for 5 s. The second wait reaps it, and relay()
    // then collects its last output.
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(5000);
    relay();
}

void QuilletProcess::kill()
{
    if (!isRunning())
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    relay();
}

void QuilletProcess::relay()
{
    if (!m_process)
        return;
    m_partial += m_process->readAllStandardError();
    // Only complete lines are handled. For "ab\ncd", "ab\n" is handled and "cd" waits in m_partial
    // for the next read.
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
        const QByteArray line = m_partial.left(end + 1);
        m_partial.remove(0, end + 1);
        m_log += line;
        if (line.contains("ready after")) {
            m_ready = true;
            continue;
        }
        if (line.contains("the poll sleeps until the clipboard changes")) {
            ++m_timesSettled;
            continue;
        }
        if (line.contains("poll skipped"))
            continue;
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}
