#pragma once

#include "SettingsStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <sys/types.h>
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
// Start-up never fails: a damaged file (or another program's database) is kept
// aside under a new name and a new store is created; where the file cannot be
// used the store lives in memory. What cannot reach the file (busy at start-up,
// a full disk, a removed folder) waits in memory, and the file is tried again in
// the background at growing intervals; once it takes the waiting values (the
// newest text of each key), the reload handler runs.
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
    [[nodiscard]] bool writeValue(const QString &section, const QString &key,
                                  const QString &text) override;
    [[nodiscard]] bool writeValues(const QString &section, const KeyTexts &keyTexts) override;

    QString path() const { return m_path; }
    OpenState openState() const { return m_openState; }
    // What went wrong at start-up, as told on standard error; empty when nothing did.
    QString openDiagnostic() const { return m_openDiagnostic; }
    // Where a damaged file was moved at start-up; empty when none was.
    QString keptAsidePath() const { return m_keptAsidePath; }
    // How often the file was tried again in the background.
    int backgroundTries() const { return m_backgroundTries; }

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
    };
    using CacheKey = std::pair<QString, QString>;

    struct Write
    {
        QString section;
        QString key;
        QString text;
    };

    void open();
    bool openStoreFile(QString *problem);
    void rememberFile();
    bool fileWasRemoved() const;
    void onFileRemoved();
    void keepPending(const QList<Write> &writes);
    void dropPending(const QList<Write> &writes);
    void scheduleRetry();
    void retry();
    OpenResult openFile(QString *problem);
    bool openInMemory(QString *problem);
    bool prepareFile(QString *problem) const;
    bool configure(bool inMemory, QString *problem, bool *damaged);
    QString foreignSchema() const;
    bool prepareStatements();
    void finalizeStatements();
    void closeDatabase(bool keepJournal);
    bool keepAside(QString *asidePath, QString *problem) const;

    bool refreshCache();
    bool storeTexts(const QList<Write> &writes);
    // The writes kept while the file could not be used, all or none.
    bool storePending();
    std::optional<qint64> cachedTextId(const QString &text) const;
    bool execute(sqlite3_stmt *statement);
    QString lastError() const;

    QString m_path;
    OpenState m_openState = OpenState::Opened;
    QString m_openDiagnostic;
    QString m_keptAsidePath;

    Database m_db;
    Statement m_begin;
    Statement m_commit;
    Statement m_rollback;
    Statement m_selectDataVersion;
    Statement m_selectValue;
    Statement m_selectTextId;
    Statement m_selectTextByDigest;
    Statement m_insertText;
    Statement m_upsertEntry;
    Statement m_deleteOrphanText;

    // What this connection last read or wrote per key; valid while no other
    // connection has committed (PRAGMA data_version unchanged).
    QHash<CacheKey, CachedValue> m_cache;
    qint64 m_seenDataVersion = -1;
    bool m_writesFailing = false;

    // The open database is the file at m_path (not the memory store, not a removed file).
    bool m_fileInUse = false;
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
    // Written, but not to the file yet; newest text per key.
    QList<Write> m_pending;
    bool m_retrying = false;
    int m_backgroundTries = 0;
    int m_retryDelayMs = 500;
    QTimer m_retryTimer;
};
