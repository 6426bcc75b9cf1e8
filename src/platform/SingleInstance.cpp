#include "SingleInstance.h"

#include "Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct SingleInstance::Connection
{
    int fd = -1;
    QByteArray received;
    QSocketNotifier *notifier = nullptr;
    QTimer *timeout = nullptr;
};

namespace {

// "host:2.0" and "host:2" are one display; only letters, digits and a few
// marks go into a file name.
QString displayInFileName(const QString &display)
{
    QString name = display;
    if (const auto colon = name.lastIndexOf(u':'); colon >= 0) {
        if (const auto dot = name.indexOf(u'.', colon); dot >= 0)
            name.truncate(dot);
    }
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u'.')
            c = u'_';
    }
    return name.isEmpty() ? QStringLiteral("none") : name;
}

// False when the path does not fit a socket address.
bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Only the user's own processes may drive the instance: the runtime
// directory says so already, but a socket in a shared fallback place would not.
bool peerIsThisUser(int fd)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Waits until `fd` is ready for `events`; false once the deadline has passed.
bool waitUntilReady(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd polled = {fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&polled, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool sendAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntilReady(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The answer line without its end; empty when none comes in time.
QByteArray receiveLine(int fd, const QDeadlineTimer &deadline)
{
    QByteArray received;
    char chunk[64];
    while (!received.contains('\n') && received.size() <= SingleInstance::maxRequestBytes) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            received.append(chunk, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntilReady(fd, POLLIN, deadline))
                return {};
        } else {
            return {};
        }
    }
    const qsizetype end = received.indexOf('\n');
    return end < 0 ? QByteArray() : received.left(end);
}

} // namespace

SingleInstance::SingleInstance(const QString &directory, const QString &display, QObject *parent)
    : QObject(parent), m_socketPath(QDir(directory).filePath(
                           QStringLiteral("quillet-%1.socket").arg(displayInFileName(display)))),
      m_lock(m_socketPath + QStringLiteral(".lock"))
{
    // The lock is held for the whole run; only a dead holder makes it stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    closeServer();
}

QString SingleInstance::runtimeDirectory()
{
    // $XDG_RUNTIME_DIR, or a private directory Qt makes when it is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::currentDisplay()
{
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (!x11.isEmpty())
        return x11;
    return qEnvironmentVariable("WAYLAND_DISPLAY");
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_lock.tryLock(0))
        return Role::First;
    return m_lock.error() == QLockFile::LockFailedError ? Role::Other : Role::Unknown;
}

bool SingleInstance::listen()
{
    closeServer();
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address)) {
        qCWarning(lcShell) << "cannot take requests from later starts: the socket path is too long";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(lcShell) << "cannot take requests from later starts:" << std::strerror(errno);
        return false;
    }
    // A socket left by a killed instance would block the name; the lock says
    // that no live instance owns it.
    ::unlink(address.sun_path);
    // The directory keeps others out already; the socket says so itself too.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        qCWarning(lcShell) << "cannot take requests from later starts:" << std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_serverFd = fd;
    m_serverNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_serverNotifier.get(), &QSocketNotifier::activated, this,
            &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_serverFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors: waiting for one to close beats a busy loop.
                qCWarning(lcShell) << "cannot take a request:" << std::strerror(errno);
                if (!m_connections.empty())
                    m_serverNotifier->setEnabled(false);
            }
            return;
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        Connection *c = connection.get();
        c->fd = fd;
        c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { readRequest(c); });
        c->timeout = new QTimer(this);
        c->timeout->setSingleShot(true);
        connect(c->timeout, &QTimer::timeout, this, [this, c] { drop(c); });
        c->timeout->start(m_requestTimeout);
        m_connections.push_back(std::move(connection));
    }
}

void SingleInstance::readRequest(Connection *c)
{
    char chunk[maxRequestBytes + 2];
    while (!c->received.contains('\n') && c->received.size() <= maxRequestBytes) {
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c->received.append(chunk, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // the rest of the line comes later
        } else {
            drop(c); // closed before its line was complete
            return;
        }
    }
    // A line longer than any request is no request.
    const qsizetype end = c->received.indexOf('\n');
    if (end < 0 || end > maxRequestBytes) {
        drop(c);
        return;
    }
    const QByteArray request = c->received.left(end).trimmed();
    ::send(c->fd, "ok\n", 3, MSG_NOSIGNAL);
    drop(c);
    emit requested(request);
}

void SingleInstance::drop(Connection *c)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [c](const auto &held) { return held.get() == c; });
    if (it == m_connections.end())
        return;
    // Either may be the one whose signal runs now.
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    c->timeout->stop();
    c->timeout->deleteLater();
    ::close(c->fd);
    m_connections.erase(it);
    if (m_serverNotifier)
        m_serverNotifier->setEnabled(true);
}

void SingleInstance::closeServer()
{
    while (!m_connections.empty())
        drop(m_connections.front().get());
    if (m_serverFd < 0)
        return;
    m_serverNotifier.reset();
    ::close(m_serverFd);
    m_serverFd = -1;
    QFile::remove(m_socketPath);
}

bool SingleInstance::send(const QByteArray &request, int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address))
        return false;
    // The first instance may still be starting and not listen yet.
    QDeadlineTimer deadline(timeoutMs);
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        const qint64 left = deadline.remainingTime();
        QThread::msleep(ulong(left < 0 ? 50 : std::min<qint64>(left, 50)));
    }
    const bool answered =
        sendAll(fd, request + '\n', deadline) && receiveLine(fd, deadline).trimmed() == "ok";
    ::close(fd);
    return answered;
}
