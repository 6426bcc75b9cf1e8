#include "PipeWriter.h"

#include "Logging.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

PipeWriter::PipeWriter(int fd, const QByteArray &bytes, QObject *parent)
    : QObject(parent), m_fd(fd), m_bytes(bytes), m_notifier(fd, QSocketNotifier::Write)
{
    // A paste that ends early closes its pipe; writing to it then must fail,
    // not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    connect(&m_notifier, &QSocketNotifier::activated, this, &PipeWriter::writeMore);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCDebug(lcClipboard) << "a paste stopped reading; given up";
        done();
    });
    m_timeout.start();
    writeMore();
}

PipeWriter::~PipeWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PipeWriter::writeMore()
{
    while (m_written < m_bytes.size()) {
        const ssize_t n =
            ::write(m_fd, m_bytes.constData() + m_written, size_t(m_bytes.size() - m_written));
        if (n > 0) {
            m_written += n;
            m_timeout.start();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the notifier calls again once the reader has made room
        qCDebug(lcClipboard) << "a paste ended before it had everything";
        break;
    }
    done();
}

void PipeWriter::done()
{
    m_notifier.setEnabled(false);
    m_timeout.stop();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    deleteLater();
}
