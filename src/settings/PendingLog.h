#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Writes handed to the store's writer and not committed yet, kept in a file
// beside the store. Appending a large text takes a fraction of the time that
// committing it takes, so a crash in between loses nothing: the next start
// hands the writes over again.
//
// Each batch is one record, complete only with its trailer; a record cut
// short by a crash ends the log. One copy of the program holds the file's
// lock while it runs; another copy keeps no log.
class PendingLog
{
public:
    struct Write
    {
        QString section;
        QString key;
        QString text;
    };
    using Batch = QList<Write>;

    explicit PendingLog(QString path);
    ~PendingLog();
    PendingLog(const PendingLog &) = delete;
    PendingLog &operator=(const PendingLog &) = delete;

    QString path() const { return m_path; }

    // Opens the file if it exists and takes its lock, for reading what a
    // crashed run left. False when there is none or another copy holds it.
    bool openExisting();
    // The complete records from the start, oldest first.
    QList<Batch> readBatches() const;

    // Appends one record, opening (owner-only) and locking the file first if
    // need be. False when the file cannot be used; nothing partial is left.
    bool append(const Batch &writes);
    bool isEmpty() const { return m_size == 0; }
    bool isLockedElsewhere() const { return m_lockedElsewhere; }
    // Everything in the log is committed.
    void clear();

    // The complete records at the start of the bytes.
    static QList<Batch> decode(QByteArrayView bytes);

private:
    bool openLocked(bool create);

    QString m_path;
    int m_fd = -1;
    // Another copy holds the lock: this one keeps no log.
    bool m_lockedElsewhere = false;
    qint64 m_size = 0;
};
