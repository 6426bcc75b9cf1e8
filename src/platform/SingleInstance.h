#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One Quillet per user and display. The first start holds a lock file and
// listens on a local socket next to it; a later start finds the lock taken
// and passes its request ("show", "exit" or "run") over the socket instead of
// polling the same clipboard into the same store. A lock left by a killed
// instance is taken over, and so is its socket.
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

    // Hands the request to the running instance and waits for its answer.
    // False when it does not answer in time.
    bool send(const QByteArray &request, int timeoutMs = 5000);

signals:
    void requested(const QByteArray &request);

private:
    void readRequest(QLocalSocket *socket);

    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
