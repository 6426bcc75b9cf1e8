#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;

// One Quillet per user and display. The first start holds a lock file and
// listens on a Unix-domain socket next to it; a later start finds the lock
// taken and passes its request ("show", "exit" or "run") over the socket
// instead of polling the same clipboard into the same store. A lock left by a
// killed instance is taken over, and so is its socket.
//
// The socket is a plain one watched by the event loop: a network module for
// one local socket would cost every start its libraries.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Both live in `directory` (the user's runtime directory, mode 0700),
    // named after the display so that two sessions of one user each have one.
    SingleInstance(const QString &directory, const QString &display, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The runtime directory and display this process runs with.
    static QString runtimeDirectory();
    static QString currentDisplay();

    // The longest request line taken, its line end not counted.
    static constexpr qsizetype maxRequestBytes = 64;

    QString socketPath() const { return m_socketPath; }

    enum class Role
    {
        First,   // this process is the one instance; listen() next
        Other,   // another instance runs; send() the request to it
        Unknown, // the lock could not be read or made
    };
    Role claim();

    // Starts taking requests; false when the socket cannot be made.
    bool listen();

    // How long a connected peer may take to send its request line before it
    // is dropped, so that a silent one holds no descriptor for good.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    // The connections waiting for their request line.
    int pendingConnections() const { return int(m_connections.size()); }

    // Hands the request to the running instance and waits for its answer.
    // False when it does not answer in time.
    bool send(const QByteArray &request, int timeoutMs = 5000);

signals:
    void requested(const QByteArray &request);

private:
    struct Connection;

    void acceptConnections();
    void readRequest(Connection *connection);
    void drop(Connection *connection);
    void closeServer();

    QString m_socketPath;
    QLockFile m_lock;
    int m_serverFd = -1;
    std::unique_ptr<QSocketNotifier> m_serverNotifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::chrono::milliseconds m_requestTimeout{5000};
};
