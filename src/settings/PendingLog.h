#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Writes handed to the store's writer and not committed yet, kept in a file
// beside the store. Appending a large text takes a fraction of the time that
// committing it takes, so a crash in between loses nothing: the next start
// hands the writes over again.
//
// Each batch is one record, complete only with its trailer; a record cut
// short by a crash ends the log. A large text the log holds already (the
// history passes its texts on from slot to slot) is recorded as where it
// stands, and one the store's file holds as its digest, not written again.
// One copy of the program holds the file's lock while it runs; another copy
// keeps no log.
class PendingLog
{
public:
    struct Write
    {
        QString section;
        QString key;
        QString text;
        // The store's digest of a large text its file holds: the log names the
        // text by it. Read back, such a write has the digest and no text yet.
        QByteArray digest = {};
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
    // The complete records from the start, oldest first. What follows them
    // (a record a crash cut short) is cut off, so that records appended now
    // are read after them and refer to the texts these hold.
    QList<Batch> readBatches();

    // Appends one record, opening (owner-only) and locking the file first if
    // need be. False when the file cannot be used; nothing partial is left.
    bool append(const Batch &writes);
    // Characters an append would write: a text the log or the store holds
    // already costs none.
    qsizetype charsToWrite(const Batch &writes) const;
    bool isEmpty() const { return m_size == 0; }
    bool isLockedElsewhere() const { return m_lockedElsewhere; }
    // Everything in the log is committed.
    void clear();
    // Lets go of the file; the next append opens the one at the path afresh
    // (after the folder was removed and made again).
    void close();

    // The complete records at the start of the bytes, and how many bytes they
    // take. A text several records hold is one shared string.
    static QList<Batch> decode(QByteArrayView bytes, qsizetype *wholeBytes = nullptr);

    qint64 size() const { return m_size; }

private:
    struct Span
    {
        qint64 offset = 0;
        qint64 length = 0;
    };
    // A text in the log, kept so that its characters are not freed and their
    // address taken by another text.
    struct Known
    {
        QString text;
        Span span;
    };

    using SpannedTexts = QList<std::pair<QString, Span>>;
    struct Decoded
    {
        QList<Batch> batches;
        qsizetype wholeBytes = 0;
        // The large texts written out in them, and where.
        SpannedTexts texts;
    };

    bool openLocked(bool create);
    std::optional<Span> findText(const QString &text) const;
    bool referable(const Write &write) const;
    void remember(const SpannedTexts &added, const QList<Batch> &batches);
    static Decoded decodeAll(QByteArrayView bytes);

    QString m_path;
    int m_fd = -1;
    // Another copy holds the lock: this one keeps no log.
    bool m_lockedElsewhere = false;
    qint64 m_size = 0;
    // Large texts this log holds, by the address of their characters.
    QHash<const QChar *, Known> m_texts;
    // What each key holds after the batches logged.
    QHash<std::pair<QString, QString>, QString> m_holders;
};
