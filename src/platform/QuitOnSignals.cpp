/*
 * The pipe's ends sit in a global, where the handler can reach them. The constructor makes the
 * pipe and watches its read end before installing the handlers; the destructor restores the
 * defaults before closing it.
 */
#include "QuitOnSignals.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    const char byte = char(signal);
    // Nothing to do when the pipe is full: a quit is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking, a full pipe cannot hang the handler, and the drain below stops once the pipe
    // is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcShell) << "no pipe for signals; SIGTERM ends the program at once";
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        // Draining every byte stops the notifier firing again; the last one read is the signal
        // logged.
        while (::read(g_pipe[0], &byte, 1) == 1) {
        }
        qCInfo(lcShell) << "ending on signal" << int(byte);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
