#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// Serves one paste of the program's own selection: writes the bytes to the
// pipe the pasting program reads, as fast as it reads, without ever waiting
// on the event loop's thread, then closes the pipe and deletes itself. A
// reader that stops reading is given up after timeoutMs.
class PipeWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 2000;

    // Takes over fd.
    PipeWriter(int fd, const QByteArray &bytes, QObject *parent = nullptr);
    ~PipeWriter() override;

private:
    void writeMore();
    void done();

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
    QTimer m_timeout;
};
