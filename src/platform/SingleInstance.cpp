#include "SingleInstance.h"

#include "Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype maxRequestBytes = 64;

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

// Only the user's own processes may drive the instance: the runtime
// directory says so already, but a socket in a shared fallback place would not.
bool peerIsThisUser(const QLocalSocket *socket)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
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
    if (m_server)
        m_server->close();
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
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed instance would block the name; the lock says
    // that no live instance owns it.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcShell) << "cannot take requests from later starts:" << m_server->errorString();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(socket)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(maxRequestBytes).trimmed();
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit requested(request);
}

bool SingleInstance::send(const QByteArray &request, int timeoutMs)
{
    // The first instance may still be starting and not listen yet.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}
