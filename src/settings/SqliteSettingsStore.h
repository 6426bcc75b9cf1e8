#pragma once

#include "PendingLog.h"
#include "SettingsStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// The user's settings in one SQLite file (WAL, synchronous=NORMAL, secure_delete).
// Each distinct text is stored once, identified by its BLAKE2b digest, and keys
// point at it: when history slots pass their texts along, a write only repoints
// the key, so filing a new text writes that text once. A text no key points at
// any more is deleted (and zeroed) in the same transaction. The view `settings`
// (section, key, value) lets a person read the store with the sqlite3 shell.
//
// Writes never wait for the disk: the calling thread hands the texts (shared,
// not copied) to a writer thread with its own connection, which applies them in
// order, each batch in one transaction; batches that queue up meanwhile are
// stored together. Until a write is committed, reads on the calling thread
// return it from memory. The destructor waits until the queue is written.
//
// Start-up never fails: a damaged file (or another program's database) is kept
// aside under a new name and a new store is created; where the file cannot be
// used the store lives in memory. What cannot reach the file (busy at start-up,
// a full disk, a removed folder) waits in memory, and the writer tries the file
// again at growing intervals; once it takes the waiting values (the newest text
// of each key), the reload handler runs on the calling thread.
class SqliteSettingsStore : public SettingsStore
{
public:
    enum class OpenState
    {
        Opened,          // the file at path() is in use
        ReplacedDamaged, // the file was damaged, kept aside, and a new one is in use
        InMemory,        // no file could be used; nothing survives this run
    };

    explicit SqliteSettingsStore(const QString &path = defaultPath());
    ~SqliteSettingsStore() override;

    SqliteSettingsStore(const SqliteSettingsStore &) = delete;
    SqliteSettingsStore &operator=(const SqliteSettingsStore &) = delete;

    // $XDG_DATA_HOME/Quillet/settings.sqlite (~/.local/share/Quillet/settings.sqlite);
    // empty when the system names no data location.
    static QString defaultPath();

    std::optional<QString> readValue(const QString &section, const QString &key,
                                     const QString &defaultValue) override;
    // Always true: the texts are accepted, and kept in memory until the file takes them.
    [[nodiscard]] bool writeValue(const QString &section, const QString &key,
                                  const QString &text) override;
    [[nodiscard]] bool writeValues(const QString &section, const KeyTexts &keyTexts) override;

    QString path() const { return m_path; }
    OpenState openState() const { return m_openState; }
    // What went wrong at start-up, as told on standard error; empty when nothing did.
    QString openDiagnostic() const { return m_openDiagnostic; }
    // Where a damaged file was moved; empty when none was.
    QString keptAsidePath() const { return m_keptAsidePath; }
    // How often the file was tried again in the background.
    int backgroundTries() const { return m_backgroundTries.load(); }
    // Keys whose latest text has not been committed to the file yet.
    int unstoredValues() const { return int(m_unstored.size()); }

private:
    struct DatabaseCloser
    {
        void operator()(sqlite3 *db) const;
    };
    struct StatementFinalizer
    {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    enum class OpenResult
    {
        Ok,
        Damaged,
        Unusable
    };

    struct CachedValue
    {
        qint64 textId = 0;
        QString text;
        QByteArray digest;
    };
    using CacheKey = std::pair<QString, QString>;

    // One SQLite connection, its statements, and what it last read or wrote per
    // key; the cache is valid while no other connection has committed
    // (PRAGMA data_version unchanged).
    struct Connection
    {
        Database db;
        Statement begin;
        Statement commit;
        Statement rollback;
        Statement selectDataVersion;
        Statement selectValue;
        Statement selectTextId;
        Statement selectTextByDigest;
        Statement insertText;
        Statement updateText;
        Statement countReferences;
        Statement upsertEntry;
        Statement deleteOrphanText;
        QHash<CacheKey, CachedValue> cache;
        qint64 seenDataVersion = -1;
        // Pages in the write-ahead log after the last commit.
        int walPages = 0;
    };

    using Write = PendingLog::Write;
    struct Batch
    {
        QList<Write> writes;
        quint64 serial = 0;
    };
    // A large text the file holds, and the digest the file keeps of it.
    struct FileText
    {
        QString text;
        QByteArray digest;
    };
    struct Unstored
    {
        QString text;
        quint64 serial = 0;
    };

    // Shared by both threads, each on its own connection.
    bool openStoreFile(Connection &connection, bool retrying, QString *problem, QString *keptAside,
                       QString *damageNote) const;
    OpenResult openFile(Connection &connection, bool retrying, QString *problem) const;
    int openConnection(Connection &connection, bool create) const;
    bool prepareFile(QString *problem) const;
    bool configure(Connection &connection, bool retrying, QString *problem, bool *damaged) const;
    void repage(Connection &connection) const;
    bool applyConnectionSettings(Connection &connection) const;
    QString foreignSchema(Connection &connection) const;
    bool prepareStatements(Connection &connection) const;
    static void finalizeStatements(Connection &connection);
    static void closeConnection(Connection &connection, bool keepJournal);
    bool keepAside(QString *asidePath, QString *problem) const;
    static bool refreshCache(Connection &connection);
    static bool execute(sqlite3_stmt *statement);
    static QString lastError(const Connection &connection);

    // The calling thread.
    void open();
    void startWriter(bool fileInUse);
    void stopWriter();
    bool openReader();
    void onStored(quint64 serial, const QList<FileText> &fileTexts = {});
    void handOver(QList<Write> writes);
    void queueForWriter(QList<Batch> batches);
    QList<QList<Write>> takeUpUnstoredWrites();
    void resolveStoredTexts(QList<QList<Write>> &batches);
    void forgetFileTextsNotHeld();
    void onTakenOver(quint64 serial, bool replacedDamaged, const QString &keptAside);

    // The writer thread.
    void runWriter();
    void storeBatches(const QList<Batch> &batches);
    void storePendingNow();
    void retry();
    void takeOverFile();
    bool openWriter();
    void rememberFile();
    bool fileWasRemoved() const;
    void moveRemovedFileToPending();
    void keepPending(const QList<Write> &writes, quint64 serial);
    void clearLog(quint64 committed, bool quiet);
    void scheduleRetry();
    // Everything that waits, all or none.
    bool storePending(QString *error);
    bool storeTexts(const QList<Write> &writes);
    const CachedValue *cachedText(const QString &text) const;
    void truncateLog();

    // The log thread.
    void runLog();
    void logUntilCommitted(const Batch &batch);

    QString m_path;
    OpenState m_openState = OpenState::Opened;
    QString m_openDiagnostic;
    QString m_keptAsidePath;

    // The calling thread's connection, for reads only.
    Connection m_reader;
    // Handed to the writer, not committed yet; newest text per key.
    QHash<CacheKey, Unstored> m_unstored;
    // Large texts the file holds that some key may pass on, by the address
    // of their characters.
    QHash<const QChar *, FileText> m_fileTexts;
    // Which text each key holds, as far as this thread knows.
    QHash<CacheKey, const QChar *> m_fileTextHolders;
    quint64 m_lastSerial = 0;
    // Receives the writer's reports on the calling thread.
    QObject m_context;

    // Between the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<Batch> m_queue;
    bool m_stopping = false;
    std::thread m_writerThread;
    std::atomic<int> m_backgroundTries = 0;

    // Between the calling and the log thread, under m_logMutex.
    std::mutex m_logMutex;
    std::condition_variable m_logWake;
    QList<Batch> m_logQueue;
    bool m_logStopping = false;
    std::thread m_logThread;
    // Between the log and the writer thread, under m_logFileMutex; read on
    // the calling thread alone before the threads start.
    std::mutex m_logFileMutex;
    std::unique_ptr<PendingLog> m_pendingLog;
    // The newest batch in the log.
    quint64 m_loggedUpTo = 0;
    // A batch could not be logged: later ones are not either, until a commit
    // takes the newest batch left out.
    bool m_logSuspended = false;
    quint64 m_skippedUpTo = 0;
    bool m_pendingLogWarned = false;

    // The writer thread's own.
    Connection m_writer;
    // The writer's connection is the file at m_path (not a removed file).
    bool m_fileInUse = false;
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
    // Not in the file yet; newest text per key, and the newest serial among them.
    QList<Write> m_pending;
    quint64 m_pendingSerial = 0;
    bool m_writesFailing = false;
    int m_retryDelayMs = 500;
    std::optional<std::chrono::steady_clock::time_point> m_retryAt;
    // When the log is copied back, unless a write comes first (writer thread).
    std::optional<std::chrono::steady_clock::time_point> m_checkpointAt;
    // When the log of unstored writes is emptied, unless a write comes first.
    std::optional<std::chrono::steady_clock::time_point> m_logClearAt;
    // The newest batch in the file.
    quint64 m_committedSerial = 0;
};
