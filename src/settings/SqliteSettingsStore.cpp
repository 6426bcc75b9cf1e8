#include "SqliteSettingsStore.h"

#include "Logging.h"
#include "Utf8Text.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <numeric>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Start-up may meet another copy in the middle of a checkpoint; give it time.
constexpr int startupBusyTimeoutMs = 2000;
// A second running copy holds the write lock only briefly; waiting longer would stall the UI.
constexpr int busyTimeoutMs = 250;
// A retry in the background may find the lock still held; it tries again later.
constexpr int retryBusyTimeoutMs = 50;
constexpr int firstRetryDelayMs = 500;
constexpr int longestRetryDelayMs = 30000;
// A text this long takes long enough to commit that it is first kept in the
// log of unstored writes. A batch with more new characters than the second
// bound is only committed: logging it first would hold up its commit too long.
constexpr qsizetype loggedTextChars = 64 * 1024;
constexpr qsizetype loggedBatchChars = 64 * 1024 * 1024;
// SQLite's own checkpoint interval; past it, the log is copied back and emptied.
constexpr int checkpointPages = 1000;
// The log is copied back once no write has come for this long, so a text
// copied soon after a large one is not kept waiting; past the second bound it
// is copied back at once.
constexpr std::chrono::milliseconds quietBeforeCheckpoint(300);
constexpr int checkpointAtOncePages = 32768;
// Past this, the log of unstored writes is emptied after the commit that takes it.
constexpr qint64 clearLogAtOnceBytes = 64 * 1024 * 1024;
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
constexpr qint64 schemaVersion = 1;
// A filed text changes a few pages (its row, the entries, the digest index),
// each written whole to the log: smaller pages keep that small. Below 2 KiB a
// large text's many pages cost more time than the small ones save.
constexpr int pageSize = 2048;
// A store this small is rewritten with the page size at start-up in no time.
constexpr qint64 largestStoreToRepage = 1024 * 1024;

const QLatin1StringView sideFileSuffixes[] = {"-wal"_L1, "-shm"_L1, "-journal"_L1};

// Tables: each text once (texts), and which text each key holds (entries). A text
// is referenced by the entries rows pointing at it. The entries are a handful of
// rows on one page: an index on text_id would only cost a page write per change.
constexpr const char *schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS texts (
    id INTEGER PRIMARY KEY,
    digest BLOB NOT NULL UNIQUE,
    body BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS entries (
    section TEXT NOT NULL,
    "key" TEXT NOT NULL,
    text_id INTEGER NOT NULL REFERENCES texts (id),
    PRIMARY KEY (section, "key")
) WITHOUT ROWID;
DROP INDEX IF EXISTS entries_by_text;
CREATE VIEW IF NOT EXISTS settings AS
    SELECT e.section AS section, e."key" AS "key", CAST(t.body AS TEXT) AS value
    FROM entries AS e JOIN texts AS t ON t.id = e.text_id;
)sql";

// Resets a statement and drops its bindings once a call is done with it, so no
// read transaction stays open (that would hold back checkpoints) and no bound
// buffer is referenced after it goes away.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementUse()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_statement;
};

sqlite3_destructor_type transientData()
{
    return reinterpret_cast<sqlite3_destructor_type>(std::intptr_t(-1));
}

bool bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                               transientData(), SQLITE_UTF8) == SQLITE_OK;
}

// Binds without copying: the bytes must outlive the statement's use.
bool bindBytes(sqlite3_stmt *statement, int index, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return sqlite3_bind_zeroblob(statement, index, 0) == SQLITE_OK;
    return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                               SQLITE_STATIC) == SQLITE_OK;
}

QString decodeUtf8(const void *data, qsizetype size)
{
    if (data == nullptr || size <= 0)
        return u""_s;
    return textFromUtf8(QByteArrayView(static_cast<const char *>(data), size));
}

QByteArray digestOf(const QByteArray &utf8)
{
    return QCryptographicHash::hash(utf8, QCryptographicHash::Blake2b_256);
}

bool sameText(const QString &a, const QString &b)
{
    // Texts shared with the caller compare by address; others by content.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString systemError(const QString &what, const QString &path, int error)
{
    return u"%1 %2: %3"_s.arg(what, QDir::toNativeSeparators(path),
                              QString::fromLocal8Bit(std::strerror(error)));
}

// Creates the missing folders of a path owner-only, whatever the umask; folders
// that already exist are left as they are.
bool makeFolder(const QString &folder, QString *problem)
{
    QStringList missing;
    QString current = QDir::cleanPath(folder);
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(dir);
        if (::mkdir(name.constData(), folderMode) == 0) {
            ::chmod(name.constData(), folderMode);
        } else if (errno != EEXIST) {
            *problem = systemError(u"cannot create the folder"_s, dir, errno);
            return false;
        }
    }
    if (!QFileInfo(folder).isDir()) {
        *problem = u"%1 is not a folder"_s.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

bool isLink(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Takes group and other bits away; the owner's stay as they are.
void tightenMode(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & 077))
        ::chmod(name.constData(), info.st_mode & 07700);
}

} // namespace

void SqliteSettingsStore::DatabaseCloser::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

void SqliteSettingsStore::StatementFinalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

SqliteSettingsStore::SqliteSettingsStore(const QString &path)
    : m_path(path),
      m_pendingLog(std::make_unique<PendingLog>(path.isEmpty() ? QString() : path + u"-pending"_s))
{
    open();
}

SqliteSettingsStore::~SqliteSettingsStore()
{
    // The writer stores what it was handed, with a last try of what waits;
    // nobody is left to take up values then.
    setReloadHandler({});
    stopWriter();
    closeConnection(m_reader, false);
}

QString SqliteSettingsStore::defaultPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + u"/Quillet/settings.sqlite"_s;
}

void SqliteSettingsStore::open()
{
    QString problem;
    if (m_path.isEmpty()) {
        problem = u"no location for the settings file is known"_s;
    } else {
        QString damageNote;
        if (openStoreFile(m_reader, false, &problem, &m_keptAsidePath, &damageNote)) {
            if (!damageNote.isEmpty()) {
                m_openState = OpenState::ReplacedDamaged;
                m_openDiagnostic = damageNote;
            }
            startWriter(true);
            return;
        }
    }

    // Busy, full or missing now is not for ever: the writer tries the file again.
    const bool retrying = !m_path.isEmpty();
    m_openState = OpenState::InMemory;
    m_openDiagnostic =
        retrying ? u"The settings file %1 cannot be used (%2). Settings are kept in memory; "
                   "Quillet tries the file again in the background."_s.arg(
                       QDir::toNativeSeparators(m_path), problem)
                 : u"The settings file %1 cannot be used (%2). Settings are kept in memory and "
                   "are lost when Quillet ends."_s.arg(QDir::toNativeSeparators(m_path), problem);
    qCWarning(lcStore).noquote() << m_openDiagnostic;
    if (retrying)
        startWriter(false);
}

// Only a text that some key still holds can be passed on again.
void SqliteSettingsStore::forgetFileTextsNotHeld()
{
    if (m_fileTexts.isEmpty())
        return;
    for (auto it = m_unstored.cbegin(); it != m_unstored.cend(); ++it)
        m_fileTextHolders.insert(it.key(), it->text.constData());
    const QSet<const QChar *> held(m_fileTextHolders.cbegin(), m_fileTextHolders.cend());
    m_fileTexts.removeIf([&held](const auto &it) { return !held.contains(it.key()); });
}

// What a run that ended before committing it left in the log of unstored writes.
QList<QList<SqliteSettingsStore::Write>> SqliteSettingsStore::takeUpUnstoredWrites()
{
    if (!m_pendingLog->openExisting())
        return {};
    QList<QList<Write>> batches = m_pendingLog->readBatches();
    resolveStoredTexts(batches);
    if (!batches.isEmpty())
        qCInfo(lcStore).noquote()
            << u"%1 writes that the last run did not commit are stored now."_s.arg(std::accumulate(
                   batches.cbegin(), batches.cend(), qsizetype(0),
                   [](qsizetype n, const QList<Write> &b) { return n + b.size(); }));
    return batches;
}

// The log names texts the file held by their digests; the file gives them
// back. A text the file no longer holds was replaced there by a write the
// store committed later, so the write that names it is left out: a later one
// in the log sets its key. Were there none, the key keeps what the file has.
void SqliteSettingsStore::resolveStoredTexts(QList<QList<Write>> &batches)
{
    const auto named = [](const Write &write) {
        return write.text.isNull() && !write.digest.isEmpty();
    };
    if (std::none_of(batches.cbegin(), batches.cend(), [&named](const QList<Write> &writes) {
            return std::any_of(writes.cbegin(), writes.cend(), named);
        }))
        return;
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(m_path).constData(), &raw,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const Database db(raw);
    sqlite3_stmt *rawStatement = nullptr;
    if (db)
        sqlite3_prepare_v2(db.get(), "SELECT body FROM texts WHERE digest = ?1", -1, &rawStatement,
                           nullptr);
    const Statement statement(rawStatement);
    if (db)
        sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    QHash<QByteArray, QString> found;
    // Keys whose last write in the log names a text the file no longer holds.
    QSet<CacheKey> unset;
    for (QList<Write> &writes : batches) {
        for (Write &write : writes) {
            if (!named(write))
                continue;
            if (const auto it = found.constFind(write.digest); it != found.cend()) {
                write.text = *it;
                continue;
            }
            if (statement) {
                const StatementUse use(statement.get());
                if (bindBytes(statement.get(), 1, write.digest) &&
                    sqlite3_step(statement.get()) == SQLITE_ROW)
                    write.text = decodeUtf8(sqlite3_column_blob(statement.get(), 0),
                                            sqlite3_column_bytes(statement.get(), 0));
            }
            if (write.text.isNull()) {
                unset.insert(CacheKey(write.section, write.key));
                continue;
            }
            found.insert(write.digest, write.text);
            m_fileTexts.insert(write.text.constData(), FileText{write.text, write.digest});
        }
        for (const Write &write : std::as_const(writes)) {
            if (!write.text.isNull())
                unset.remove(CacheKey(write.section, write.key));
        }
        writes.removeIf(named);
    }
    batches.removeIf([](const QList<Write> &writes) { return writes.isEmpty(); });
    if (!unset.isEmpty()) {
        QStringList keys;
        for (const CacheKey &id : std::as_const(unset))
            keys.append(id.first + u'/' + id.second);
        keys.sort();
        qCWarning(lcStore).noquote()
            << u"The log of unstored writes names texts for %1 that the settings file no "
               "longer holds; those keys keep what the file has."_s.arg(keys.join(u", "_s));
    }
}

// The file at path() in use, a damaged one kept aside for a new one (said in
// damageNote); false with the reason when it cannot be used now.
bool SqliteSettingsStore::openStoreFile(Connection &connection, bool retrying, QString *problem,
                                        QString *keptAside, QString *damageNote) const
{
    const OpenResult result = openFile(connection, retrying, problem);
    if (result == OpenResult::Ok)
        return true;
    closeConnection(connection, result == OpenResult::Damaged);
    if (result != OpenResult::Damaged)
        return false;
    QString aside;
    QString asideProblem;
    const bool wasKeptAside = keepAside(&aside, &asideProblem);
    *keptAside = aside;
    if (!wasKeptAside) {
        *problem = u"%1; it cannot be kept aside: %2"_s.arg(*problem, asideProblem);
        return false;
    }
    QString freshProblem;
    if (openFile(connection, retrying, &freshProblem) != OpenResult::Ok) {
        closeConnection(connection, false);
        *problem = u"%1; it is kept as %2, but no new file can be created: %3"_s.arg(
            *problem, QDir::toNativeSeparators(aside), freshProblem);
        return false;
    }
    *damageNote = u"The settings file %1 is damaged (%2). It is kept as %3; a new, empty "
                  "settings file is in use."_s.arg(QDir::toNativeSeparators(m_path), *problem,
                                                   QDir::toNativeSeparators(aside));
    qCWarning(lcStore).noquote() << *damageNote;
    return true;
}

SqliteSettingsStore::OpenResult SqliteSettingsStore::openFile(Connection &connection, bool retrying,
                                                              QString *problem) const
{
    if (!prepareFile(problem))
        return OpenResult::Unusable;
    if (const int rc = openConnection(connection, true); rc != SQLITE_OK) {
        *problem = connection.db ? lastError(connection) : QString::fromUtf8(sqlite3_errstr(rc));
        return isDamage(rc) ? OpenResult::Damaged : OpenResult::Unusable;
    }
    bool damaged = false;
    if (!configure(connection, retrying, problem, &damaged))
        return damaged ? OpenResult::Damaged : OpenResult::Unusable;
    return OpenResult::Ok;
}

int SqliteSettingsStore::openConnection(Connection &connection, bool create) const
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        QFile::encodeName(m_path).constData(), &db,
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    connection.db.reset(db);
    if (db != nullptr)
        sqlite3_extended_result_codes(db, 1);
    return rc;
}

// The file is created here, not by SQLite, so that it is owner-only whatever the
// umask; SQLite gives its -wal and -shm files the mode of the database file. An
// existing file or folder loses its group and other bits, never gains the owner's
// (a folder the user made read-only stays so). A store reached through a
// symbolic link is the user's arrangement: it is followed, and its modes are left alone.
bool SqliteSettingsStore::prepareFile(QString *problem) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makeFolder(folder, problem))
        return false;
    // Our own folder is made owner-only even when something else created it.
    if (const QString ownPath = defaultPath();
        !ownPath.isEmpty() && folder == QFileInfo(ownPath).absolutePath() && !isLink(folder))
        tightenMode(folder);

    const QByteArray name = QFile::encodeName(m_path);
    const bool linked = isLink(m_path);
    bool created = false;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (fd >= 0)
        created = true;
    else if (errno == EEXIST)
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *problem = systemError(u"cannot open"_s, m_path, errno);
        return false;
    }
    if (created)
        ::fchmod(fd, fileMode);
    else if (struct stat info = {}; !linked && ::fstat(fd, &info) == 0 && (info.st_mode & 077))
        ::fchmod(fd, info.st_mode & 07700);
    ::close(fd);
    if (!linked) {
        for (const QLatin1StringView suffix : sideFileSuffixes)
            tightenMode(m_path + suffix);
    }
    return true;
}

bool SqliteSettingsStore::configure(Connection &connection, bool retrying, QString *problem,
                                    bool *damaged) const
{
    sqlite3 *db = connection.db.get();
    sqlite3_busy_timeout(db, retrying ? retryBusyTimeoutMs : startupBusyTimeoutMs);

    const auto fail = [&](int rc) {
        *problem = lastError(connection);
        *damaged = isDamage(rc);
        return false;
    };
    const auto run = [&](const char *sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    };

    // Checked before anything is written, so that a damaged file stays as it was.
    {
        sqlite3_stmt *raw = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr);
        const Statement check(raw);
        if (rc != SQLITE_OK)
            return fail(rc);
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW)
            return fail(rc);
        const QString verdict =
            decodeUtf8(sqlite3_column_text(check.get(), 0), sqlite3_column_bytes(check.get(), 0));
        if (verdict != "ok"_L1) {
            *problem = u"integrity check: %1"_s.arg(verdict);
            *damaged = true;
            return false;
        }
    }
    // Another program's database is kept aside as it is: nothing, not even
    // the switch to WAL, is written to it first.
    if (const QString foreign = foreignSchema(connection); !foreign.isEmpty()) {
        *problem = foreign;
        *damaged = true;
        return false;
    }

    repage(connection);
    if (const int rc = run("PRAGMA journal_mode = WAL"); rc != SQLITE_OK)
        return fail(rc);
    if (!applyConnectionSettings(connection))
        return fail(sqlite3_extended_errcode(db));

    if (const int rc = run("BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return fail(rc);
    int rc = run(schemaSql);
    if (rc == SQLITE_OK)
        rc = run(("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
    if (rc == SQLITE_OK)
        rc = run("COMMIT");
    if (rc != SQLITE_OK) {
        fail(rc);
        // Tables of another shape under our names: not a store of ours.
        *damaged = *damaged || (rc & 0xff) == SQLITE_ERROR;
        run("ROLLBACK");
        return false;
    }

    if (!prepareStatements(connection)) {
        *problem = lastError(connection);
        *damaged = true;
        return false;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return true;
}

// A new file gets small pages; a small store made with larger ones is rewritten
// with them (this needs the file to itself: when another copy has it open, it
// stays as it is).
void SqliteSettingsStore::repage(Connection &connection) const
{
    sqlite3 *db = connection.db.get();
    const auto number = [db](const char *sql) -> qint64 {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
            return -1;
        const Statement statement(raw);
        return sqlite3_step(statement.get()) == SQLITE_ROW
                   ? sqlite3_column_int64(statement.get(), 0)
                   : -1;
    };
    const QByteArray setPageSize = "PRAGMA page_size = " + QByteArray::number(pageSize);
    const qint64 pages = number("PRAGMA page_count");
    if (pages == 0) {
        sqlite3_exec(db, setPageSize.constData(), nullptr, nullptr, nullptr);
        return;
    }
    const qint64 size = number("PRAGMA page_size");
    if (size == pageSize || size <= 0 || pages * size > largestStoreToRepage)
        return;
    // Answers the mode it is in: still "wal" while another connection has the file open.
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = DELETE", -1, &raw, nullptr) != SQLITE_OK)
            return;
        const Statement leaveWal(raw);
        if (sqlite3_step(leaveWal.get()) != SQLITE_ROW ||
            QByteArrayView(
                reinterpret_cast<const char *>(sqlite3_column_text(leaveWal.get(), 0))) != "delete")
            return;
    }
    sqlite3_exec(db, setPageSize.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
}

// What each connection needs of its own; the journal mode is the file's.
bool SqliteSettingsStore::applyConnectionSettings(Connection &connection) const
{
    const char *const settings[] = {
        "PRAGMA synchronous = NORMAL",
        // Overwritten and deleted texts are zeroed, in the file and in the WAL.
        "PRAGMA secure_delete = ON",
        // Old WAL frames would keep old texts, and a large text would stay on the
        // disk twice: the log is cut back whenever it starts again.
        "PRAGMA journal_size_limit = 0",
        // A large text's pages stay in memory until its commit instead of
        // spilling into the log early, where freed and reused pages would be
        // written twice: that commit comes a quarter sooner.
        "PRAGMA cache_spill = OFF",
    };
    for (const char *sql : settings) {
        if (sqlite3_exec(connection.db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    // Replaces SQLite's automatic checkpoint: truncateLog() checkpoints and
    // empties the log, so that it does not stay as large as the last large text.
    connection.walPages = 0;
    sqlite3_wal_hook(
        connection.db.get(),
        [](void *pages, sqlite3 *, const char *, int walPages) {
            *static_cast<int *>(pages) = walPages;
            return SQLITE_OK;
        },
        &connection.walPages);
    return true;
}

// Why the file holds no store of ours; empty for a new file or one of ours.
QString SqliteSettingsStore::foreignSchema(Connection &connection) const
{
    sqlite3 *db = connection.db.get();
    const auto single = [db](const char *sql) -> std::optional<QString> {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
            return std::nullopt;
        const Statement statement(raw);
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            return std::nullopt;
        return decodeUtf8(sqlite3_column_text(statement.get(), 0),
                          sqlite3_column_bytes(statement.get(), 0));
    };
    const auto objects = single("SELECT count(*) FROM sqlite_schema");
    if (!objects)
        return lastError(connection);
    if (*objects == "0"_L1)
        return {};
    const auto version = single("PRAGMA user_version");
    const auto texts =
        single("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('texts'))");
    const auto entries = single(
        "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('entries'))");
    if (version != QString::number(schemaVersion) || texts != "id,digest,body"_L1 ||
        entries != "section,key,text_id"_L1)
        return u"an SQLite database, but not a Quillet settings store"_s;
    return {};
}

bool SqliteSettingsStore::prepareStatements(Connection &connection) const
{
    const auto prepare = [&connection](Statement &statement, const char *sql) {
        sqlite3_stmt *raw = nullptr;
        const int rc = sqlite3_prepare_v3(connection.db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT,
                                          &raw, nullptr);
        statement.reset(raw);
        return rc == SQLITE_OK;
    };
    Connection &c = connection;
    return prepare(c.begin, "BEGIN IMMEDIATE") && prepare(c.commit, "COMMIT") &&
           prepare(c.rollback, "ROLLBACK") && prepare(c.selectDataVersion, "PRAGMA data_version") &&
           prepare(
               c.selectValue,
               R"(SELECT e.text_id, t.body, t.digest FROM entries AS e JOIN texts AS t ON t.id = e.text_id
                      WHERE e.section = ?1 AND e."key" = ?2)") &&
           prepare(c.selectTextId,
                   R"(SELECT text_id FROM entries WHERE section = ?1 AND "key" = ?2)") &&
           prepare(c.selectTextByDigest, "SELECT id FROM texts WHERE digest = ?1") &&
           prepare(c.insertText, "INSERT INTO texts (digest, body) VALUES (?1, ?2)") &&
           prepare(c.updateText, "UPDATE texts SET digest = ?1, body = ?2 WHERE id = ?3") &&
           prepare(c.countReferences, "SELECT count(*) FROM entries WHERE text_id = ?1") &&
           prepare(c.upsertEntry,
                   R"(INSERT INTO entries (section, "key", text_id) VALUES (?1, ?2, ?3)
                                     ON CONFLICT (section, "key") DO UPDATE SET text_id = excluded.text_id)") &&
           prepare(c.deleteOrphanText, "DELETE FROM texts WHERE id = ?1 AND NOT EXISTS "
                                       "(SELECT 1 FROM entries WHERE text_id = ?1)");
}

void SqliteSettingsStore::finalizeStatements(Connection &connection)
{
    Connection &c = connection;
    for (Statement *statement :
         {&c.begin, &c.commit, &c.rollback, &c.selectDataVersion, &c.selectValue, &c.selectTextId,
          &c.selectTextByDigest, &c.insertText, &c.updateText, &c.countReferences, &c.upsertEntry,
          &c.deleteOrphanText})
        statement->reset();
}

void SqliteSettingsStore::closeConnection(Connection &connection, bool keepJournal)
{
    finalizeStatements(connection);
    // A damaged file's WAL is kept with it, not replayed into it.
    if (keepJournal && connection.db)
        sqlite3_db_config(connection.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection.db.reset();
    connection.cache.clear();
    connection.seenDataVersion = -1;
    connection.walPages = 0;
}

bool SqliteSettingsStore::keepAside(QString *asidePath, QString *problem) const
{
    const auto taken = [](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const QLatin1StringView suffix : sideFileSuffixes) {
            if (QFileInfo::exists(name + suffix))
                return true;
        }
        return false;
    };
    const QString base =
        m_path + u".damaged-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString target = base;
    for (int n = 2; taken(target); ++n)
        target = base + u'-' + QString::number(n);

    // QFile::rename never replaces an existing file.
    QFile file(m_path);
    if (!file.rename(target)) {
        *problem = file.errorString();
        return false;
    }
    *asidePath = target;
    // A journal left next to the new file would be replayed into it.
    for (const QLatin1StringView suffix : sideFileSuffixes) {
        QFile side(m_path + suffix);
        if (side.exists() && !side.rename(target + suffix)) {
            *problem = side.errorString();
            return false;
        }
    }
    return true;
}

bool SqliteSettingsStore::refreshCache(Connection &connection)
{
    sqlite3_stmt *statement = connection.selectDataVersion.get();
    const StatementUse use(statement);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        connection.cache.clear();
        connection.seenDataVersion = -1;
        return false;
    }
    const qint64 version = sqlite3_column_int64(statement, 0);
    if (version != connection.seenDataVersion) {
        // Another connection (the writer, or a second running copy) has committed since.
        connection.cache.clear();
        connection.seenDataVersion = version;
    }
    return true;
}

// ---- The calling thread -------------------------------------------------

std::optional<QString> SqliteSettingsStore::readValue(const QString &section, const QString &key,
                                                      const QString &defaultValue)
{
    const CacheKey id(section, key);
    if (const auto it = m_unstored.constFind(id); it != m_unstored.cend()) {
        // An unpaired surrogate is no Unicode text and does not survive UTF-8; what
        // is read back in this run is what a restart will read.
        if (QStringView(it->text).isValidUtf16())
            return it->text;
        const QByteArray utf8 = it->text.toUtf8();
        return decodeUtf8(utf8.constData(), utf8.size());
    }
    if (!m_reader.db) {
        if (m_openState == OpenState::InMemory)
            return defaultValue;
        return std::nullopt;
    }
    const bool cacheValid = refreshCache(m_reader);
    if (const auto it = m_reader.cache.constFind(id); it != m_reader.cache.cend())
        return it->text;

    sqlite3_stmt *statement = m_reader.selectValue.get();
    const StatementUse use(statement);
    int rc = SQLITE_NOMEM;
    if (bindText(statement, 1, section) && bindText(statement, 2, key))
        rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return defaultValue;
    const void *body = rc == SQLITE_ROW ? sqlite3_column_blob(statement, 1) : nullptr;
    const int size = rc == SQLITE_ROW ? sqlite3_column_bytes(statement, 1) : 0;
    if (rc != SQLITE_ROW ||
        (body == nullptr && sqlite3_errcode(m_reader.db.get()) == SQLITE_NOMEM)) {
        qCWarning(lcStore).noquote()
            << u"Cannot read %1/%2: %3"_s.arg(section, key, lastError(m_reader));
        return std::nullopt;
    }
    try {
        const auto *digest = static_cast<const char *>(sqlite3_column_blob(statement, 2));
        CachedValue value{sqlite3_column_int64(statement, 0), decodeUtf8(body, size),
                          QByteArray(digest, sqlite3_column_bytes(statement, 2))};
        // The log of unstored writes names a large text the file holds by its
        // digest, when a key passes it on.
        if (value.text.size() >= loggedTextChars && !value.digest.isEmpty()) {
            m_fileTexts.insert(value.text.constData(), FileText{value.text, value.digest});
            m_fileTextHolders.insert(id, value.text.constData());
        }
        if (cacheValid)
            m_reader.cache.insert(id, value);
        return value.text;
    } catch (const std::bad_alloc &) {
        qCWarning(lcStore).noquote() << u"Cannot read %1/%2: out of memory"_s.arg(section, key);
        return std::nullopt;
    }
}

bool SqliteSettingsStore::writeValue(const QString &section, const QString &key,
                                     const QString &text)
{
    return writeValues(section, {{key, text}});
}

// Hands the texts over as they are: converting, hashing and writing them is the
// writer's work, whatever their size.
bool SqliteSettingsStore::writeValues(const QString &section, const KeyTexts &keyTexts)
{
    if (keyTexts.isEmpty())
        return true;
    QList<Write> writes;
    writes.reserve(keyTexts.size());
    std::optional<bool> readerCacheValid;
    for (const auto &[key, text] : keyTexts) {
        const QString value = text.isNull() ? u""_s : text;
        const CacheKey id(section, key);
        // The very text this thread read from the file, which holds it still: a
        // restored field writes its text straight back, and the writer would
        // otherwise convert and hash it only to find it stored.
        if (const auto read = m_reader.cache.constFind(id);
            read != m_reader.cache.cend() && !m_unstored.contains(id) &&
            read->text.size() == value.size() && read->text.constData() == value.constData()) {
            if (!readerCacheValid)
                readerCacheValid = refreshCache(m_reader) && m_reader.cache.contains(id);
            if (*readerCacheValid)
                continue;
        }
        writes.append(Write{section, key, value});
    }
    handOver(std::move(writes));
    return true;
}

void SqliteSettingsStore::handOver(QList<Write> writes)
{
    if (writes.isEmpty())
        return;
    for (Write &write : writes) {
        if (const auto known = m_fileTexts.constFind(write.text.constData());
            write.digest.isEmpty() && known != m_fileTexts.cend() &&
            known->text.size() == write.text.size())
            write.digest = known->digest;
    }
    Batch batch{std::move(writes), m_lastSerial + 1};
    for (const Write &write : std::as_const(batch.writes))
        m_unstored.insert(CacheKey(write.section, write.key), Unstored{write.text, batch.serial});
    m_lastSerial = batch.serial;
    forgetFileTextsNotHeld();
    if (m_logThread.joinable()) {
        {
            const std::lock_guard lock(m_logMutex);
            m_logQueue.append(std::move(batch));
        }
        m_logWake.notify_one();
    } else if (m_writerThread.joinable()) {
        queueForWriter({std::move(batch)});
    }
}

void SqliteSettingsStore::queueForWriter(QList<Batch> batches)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.append(std::move(batches));
    }
    m_wake.notify_one();
}

// Starts the writer and the log thread, and hands them what the last run
// left uncommitted in the log: those writes come before any of this run's.
void SqliteSettingsStore::startWriter(bool fileInUse)
{
    const QList<QList<Write>> unstored = takeUpUnstoredWrites();
    m_fileInUse = fileInUse;
    if (!fileInUse)
        scheduleRetry();
    m_writerThread = std::thread([this] { runWriter(); });
    if (!m_pendingLog->path().isEmpty())
        m_logThread = std::thread([this] { runLog(); });
    for (const QList<Write> &writes : unstored)
        handOver(writes);
}

void SqliteSettingsStore::stopWriter()
{
    // Everything handed over reaches the writer before it stops.
    if (m_logThread.joinable()) {
        {
            const std::lock_guard lock(m_logMutex);
            m_logStopping = true;
        }
        m_logWake.notify_one();
        m_logThread.join();
    }
    if (!m_writerThread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writerThread.join();
}

bool SqliteSettingsStore::openReader()
{
    if (openConnection(m_reader, false) != SQLITE_OK || !applyConnectionSettings(m_reader) ||
        !prepareStatements(m_reader)) {
        closeConnection(m_reader, false);
        return false;
    }
    sqlite3_busy_timeout(m_reader.db.get(), busyTimeoutMs);
    return true;
}

// Everything up to serial is in the file: reads find it there, and the log
// of unstored writes names the large texts the file holds by their digests.
void SqliteSettingsStore::onStored(quint64 serial, const QList<FileText> &fileTexts)
{
    for (const FileText &fileText : fileTexts)
        m_fileTexts.insert(fileText.text.constData(), fileText);
    forgetFileTextsNotHeld();
    for (auto it = m_unstored.begin(); it != m_unstored.end();) {
        if (it->serial <= serial)
            it = m_unstored.erase(it);
        else
            ++it;
    }
}

void SqliteSettingsStore::onTakenOver(quint64 serial, bool replacedDamaged,
                                      const QString &keptAside)
{
    closeConnection(m_reader, false);
    openReader();
    if (replacedDamaged) {
        m_openState = OpenState::ReplacedDamaged;
        m_keptAsidePath = keptAside;
    } else if (m_openState == OpenState::InMemory) {
        m_openState = OpenState::Opened;
    }
    onStored(serial);
    reloaded();
}

// ---- The log thread -----------------------------------------------------

// Takes every batch handed over, logs it when it must be, and passes it on to
// the writer in the order it came. Logging never waits for a commit.
void SqliteSettingsStore::runLog()
{
    std::unique_lock lock(m_logMutex);
    for (;;) {
        m_logWake.wait(lock, [this] { return !m_logQueue.isEmpty() || m_logStopping; });
        if (m_logQueue.isEmpty())
            return;
        const QList<Batch> batches = std::exchange(m_logQueue, {});
        lock.unlock();
        {
            const std::lock_guard fileLock(m_logFileMutex);
            for (const Batch &batch : batches)
                logUntilCommitted(batch);
        }
        queueForWriter(batches);
        lock.lock();
    }
}

// Once a large text is in the log, every later batch follows it there until
// a commit takes them all, so that handing them over again keeps their order.
// A batch that is not logged ends the logging until then: the log holds the
// oldest uncommitted batches without a gap, and a crash returns to a state the
// store really had. Under m_logFileMutex.
void SqliteSettingsStore::logUntilCommitted(const Batch &batch)
{
    const bool large =
        std::any_of(batch.writes.cbegin(), batch.writes.cend(),
                    [](const Write &write) { return write.text.size() >= loggedTextChars; });
    const qsizetype chars = m_pendingLog->charsToWrite(batch.writes);
    if (m_logSuspended) {
        m_skippedUpTo = batch.serial;
        return;
    }
    if (m_pendingLog->isEmpty() && !large)
        return;
    if (chars <= loggedBatchChars && m_pendingLog->append(batch.writes)) {
        m_loggedUpTo = batch.serial;
        return;
    }
    if (!m_pendingLog->isEmpty()) {
        m_logSuspended = true;
        m_skippedUpTo = batch.serial;
    }
    if (chars > loggedBatchChars || m_pendingLog->isLockedElsewhere() || m_pendingLogWarned)
        return;
    m_pendingLogWarned = true;
    qCWarning(lcStore).noquote()
        << u"The log of unstored writes %1 cannot be written; a large text is safe only "
           "once it is committed."_s.arg(QDir::toNativeSeparators(m_pendingLog->path()));
}

// Everything up to committed is in the file (writer thread). The log is kept
// while writes come, so that the next batches refer to the texts it holds
// rather than writing them again, and emptied once writes pause or it grows
// large. A batch logged meanwhile and not committed yet keeps it until its
// own commit.
void SqliteSettingsStore::clearLog(quint64 committed, bool quiet)
{
    const std::unique_lock lock(m_logFileMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (!m_pendingLog->isEmpty()) {
        if (m_loggedUpTo > committed)
            return;
        if (!quiet && !m_logSuspended && m_pendingLog->size() < clearLogAtOnceBytes) {
            m_logClearAt = std::chrono::steady_clock::now() + quietBeforeCheckpoint;
            return;
        }
        m_pendingLog->clear();
        m_logClearAt.reset();
    }
    // Only an empty log may start again after a batch it left out.
    if (m_skippedUpTo <= committed)
        m_logSuspended = false;
}

// ---- The writer thread --------------------------------------------------

void SqliteSettingsStore::runWriter()
{
    if (m_fileInUse && !openWriter()) {
        m_fileInUse = false;
        scheduleRetry();
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto retryDue = [this] {
            return m_retryAt && std::chrono::steady_clock::now() >= *m_retryAt;
        };
        const auto checkpointDue = [this] {
            return m_checkpointAt && std::chrono::steady_clock::now() >= *m_checkpointAt;
        };
        const auto logClearDue = [this] {
            return m_logClearAt && std::chrono::steady_clock::now() >= *m_logClearAt;
        };
        while (m_queue.isEmpty() && !m_stopping && !retryDue() && !checkpointDue() &&
               !logClearDue()) {
            std::optional<std::chrono::steady_clock::time_point> until = m_retryAt;
            for (const auto &at : {m_checkpointAt, m_logClearAt}) {
                if (at && (!until || *at < *until))
                    until = at;
            }
            if (until)
                m_wake.wait_until(lock, *until);
            else
                m_wake.wait(lock);
        }
        const QList<Batch> batches = std::exchange(m_queue, {});
        const bool stopping = m_stopping && batches.isEmpty();
        lock.unlock();
        if (!batches.isEmpty()) {
            storeBatches(batches);
        } else if (stopping) {
            // A last try, so that what changed while the file could not be used is not lost.
            if (!m_pending.isEmpty())
                retry();
            if (m_pending.isEmpty())
                clearLog(m_committedSerial, true);
            closeConnection(m_writer, false);
            return;
        } else if (logClearDue()) {
            m_logClearAt.reset();
            clearLog(m_committedSerial, true);
        } else if (checkpointDue()) {
            m_checkpointAt.reset();
            truncateLog();
        } else {
            ++m_backgroundTries;
            retry();
        }
        lock.lock();
    }
}

// Batches that queued up are stored in one transaction: newest text per key,
// all of them or none, so each batch stays whole.
void SqliteSettingsStore::storeBatches(const QList<Batch> &batches)
{
    for (const Batch &batch : batches)
        keepPending(batch.writes, batch.serial);
    if (m_fileInUse && fileWasRemoved()) {
        moveRemovedFileToPending();
        takeOverFile();
        return;
    }
    if (!m_fileInUse) {
        if (!m_retryAt)
            scheduleRetry();
        return;
    }
    storePendingNow();
}

void SqliteSettingsStore::storePendingNow()
{
    QString error;
    if (storePending(&error)) {
        const quint64 serial = m_pendingSerial;
        m_pending.clear();
        m_committedSerial = serial;
        clearLog(serial, false);
        m_retryAt.reset();
        m_retryDelayMs = firstRetryDelayMs;
        if (m_writesFailing) {
            m_writesFailing = false;
            qCWarning(lcStore).noquote()
                << u"The settings file %1 can be written again; what changed meanwhile is stored."_s
                       .arg(QDir::toNativeSeparators(m_path));
        }
        QList<FileText> fileTexts;
        for (const CachedValue &value : std::as_const(m_writer.cache)) {
            if (value.text.size() >= loggedTextChars && !value.digest.isEmpty())
                fileTexts.append(FileText{value.text, value.digest});
        }
        QMetaObject::invokeMethod(
            &m_context, [this, serial, fileTexts] { onStored(serial, fileTexts); },
            Qt::QueuedConnection);
        // The pages a large text held in memory are given back at once.
        if (m_writer.walPages >= checkpointPages) {
            sqlite3_db_release_memory(m_writer.db.get());
            malloc_trim(0);
        }
        if (m_writer.walPages >= checkpointAtOncePages)
            truncateLog();
        else if (m_writer.walPages >= checkpointPages)
            m_checkpointAt = std::chrono::steady_clock::now() + quietBeforeCheckpoint;
        return;
    }
    // Said once per run of failures, not on every keystroke.
    if (!m_writesFailing) {
        QStringList keys;
        for (const Write &write : std::as_const(m_pending))
            keys.append(write.section + u'/' + write.key);
        qCWarning(lcStore).noquote()
            << u"Cannot store %1: %2. Quillet tries again in the background."_s.arg(
                   keys.join(u", "_s), error);
    }
    m_writesFailing = true;
    if (!m_retryAt)
        scheduleRetry();
}

// Newest wins: a later text of a key replaces the one still waiting, also
// within one batch, so that each key is written once.
void SqliteSettingsStore::keepPending(const QList<Write> &writes, quint64 serial)
{
    for (const Write &write : writes) {
        m_pending.removeIf([&write](const Write &waiting) {
            return write.section == waiting.section && write.key == waiting.key;
        });
        m_pending.append(write);
    }
    m_pendingSerial = qMax(m_pendingSerial, serial);
}

void SqliteSettingsStore::scheduleRetry()
{
    m_retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, longestRetryDelayMs);
}

// Writes what waits; when the file is not in use, opens it first and goes over
// to it. Anything that fails leaves the file as it was, and a later try follows.
void SqliteSettingsStore::retry()
{
    m_retryAt.reset();
    if (m_fileInUse && m_pending.isEmpty())
        return;
    if (m_fileInUse && fileWasRemoved()) {
        moveRemovedFileToPending();
        takeOverFile();
        return;
    }
    if (m_fileInUse) {
        storePendingNow();
        return;
    }
    takeOverFile();
}

// Opens the file at path() and stores everything that waits in it; the reads
// on the calling thread then go to it, and the reload handler runs there.
void SqliteSettingsStore::takeOverFile()
{
    closeConnection(m_writer, false);
    QString problem;
    QString keptAside;
    QString damageNote;
    bool opened = openStoreFile(m_writer, true, &problem, &keptAside, &damageNote);
    if (opened) {
        rememberFile();
        QString error;
        if (!storePending(&error)) {
            closeConnection(m_writer, false);
            opened = false;
        }
    }
    if (!opened) {
        m_fileInUse = false;
        scheduleRetry();
        return;
    }
    m_fileInUse = true;
    const quint64 serial = m_pendingSerial;
    m_pending.clear();
    m_committedSerial = serial;
    {
        const std::lock_guard lock(m_logFileMutex);
        if (m_loggedUpTo <= serial) {
            m_pendingLog->clear();
            if (m_skippedUpTo <= serial)
                m_logSuspended = false;
        }
        // The log may be a file removed with the store's folder: the next
        // large text starts one where a new start looks for it.
        m_pendingLog->close();
        m_logClearAt.reset();
    }
    m_writesFailing = false;
    m_retryDelayMs = firstRetryDelayMs;
    truncateLog();
    qCWarning(lcStore).noquote()
        << u"The settings file %1 is in use again; what changed meanwhile is stored in it."_s.arg(
               QDir::toNativeSeparators(m_path));
    const bool replacedDamaged = !damageNote.isEmpty();
    QMetaObject::invokeMethod(
        &m_context,
        [this, serial, replacedDamaged, keptAside] {
            onTakenOver(serial, replacedDamaged, keptAside);
        },
        Qt::QueuedConnection);
}

bool SqliteSettingsStore::openWriter()
{
    if (openConnection(m_writer, false) != SQLITE_OK || !applyConnectionSettings(m_writer) ||
        !prepareStatements(m_writer)) {
        closeConnection(m_writer, false);
        return false;
    }
    sqlite3_busy_timeout(m_writer.db.get(), busyTimeoutMs);
    rememberFile();
    return true;
}

void SqliteSettingsStore::rememberFile()
{
    struct stat info = {};
    m_fileInUse = ::stat(QFile::encodeName(m_path).constData(), &info) == 0;
    m_fileDevice = info.st_dev;
    m_fileInode = info.st_ino;
}

// The file that is open is no longer the one at path(): deleted, or replaced.
bool SqliteSettingsStore::fileWasRemoved() const
{
    struct stat info = {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return info.st_dev != m_fileDevice || info.st_ino != m_fileInode;
}

// Everything the removed file held is kept, to be written into the new one;
// what waits already is newer.
void SqliteSettingsStore::moveRemovedFileToPending()
{
    qCWarning(lcStore).noquote()
        << u"The settings file %1 was removed while Quillet runs; it is created again."_s.arg(
               QDir::toNativeSeparators(m_path));
    m_fileInUse = false;
    QList<Write> held;
    if (m_writer.db) {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(m_writer.db.get(),
                               R"(SELECT e.section, e."key", t.body FROM entries AS e
                                  JOIN texts AS t ON t.id = e.text_id)",
                               -1, &raw, nullptr) == SQLITE_OK) {
            const Statement statement(raw);
            while (sqlite3_step(statement.get()) == SQLITE_ROW) {
                const auto column = [&statement](int i) {
                    return decodeUtf8(sqlite3_column_blob(statement.get(), i),
                                      sqlite3_column_bytes(statement.get(), i));
                };
                held.append(Write{column(0), column(1), column(2)});
            }
        }
    }
    closeConnection(m_writer, false);
    held.removeIf([this](const Write &old) {
        return std::any_of(m_pending.cbegin(), m_pending.cend(), [&old](const Write &waiting) {
            return waiting.section == old.section && waiting.key == old.key;
        });
    });
    m_pending = held + m_pending;
}

// One transaction for all that waits, the open one rolled back when it fails.
bool SqliteSettingsStore::storePending(QString *error)
{
    bool stored = false;
    try {
        stored = storeTexts(m_pending);
        if (!stored)
            *error = lastError(m_writer);
    } catch (const std::bad_alloc &) {
        // A huge text that cannot be converted fails like any other write.
        *error = u"out of memory"_s;
    }
    if (!stored) {
        // A transaction the failure left open would hold the file's write lock.
        if (m_writer.db && !sqlite3_get_autocommit(m_writer.db.get()))
            execute(m_writer.rollback.get());
        m_writer.cache.clear();
        m_writer.seenDataVersion = -1;
    }
    return stored;
}

// One transaction for all keys (each key once): find each text or make a row
// for it, and point its key at it. A text no key holds any more lends its row to
// a new text: overwriting the row in place changes fewer pages than adding one
// and deleting another. Rows are reused and dropped last, so that a text passed
// from one key to another within the batch is found again rather than written anew.
bool SqliteSettingsStore::storeTexts(const QList<Write> &writes)
{
    Connection &c = m_writer;
    if (!execute(c.begin.get()))
        return false;
    // Under the write lock, so no other copy commits between this check and ours.
    refreshCache(c);

    const auto pointKey = [&c](const CacheKey &id, qint64 textId) {
        sqlite3_stmt *statement = c.upsertEntry.get();
        const StatementUse use(statement);
        return bindText(statement, 1, id.first) && bindText(statement, 2, id.second) &&
               sqlite3_bind_int64(statement, 3, textId) == SQLITE_OK &&
               sqlite3_step(statement) == SQLITE_DONE;
    };
    const auto findText = [&c](const QByteArray &digest, std::optional<qint64> *id) {
        sqlite3_stmt *statement = c.selectTextByDigest.get();
        const StatementUse use(statement);
        if (!bindBytes(statement, 1, digest))
            return false;
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            *id = sqlite3_column_int64(statement, 0);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    // Texts the file does not hold yet, and the keys that get them.
    struct NewText
    {
        QByteArray utf8;
        QByteArray digest;
        QString text;
        QList<CacheKey> keys;
    };
    QList<NewText> newTexts;
    // Rows that keys of this batch leave, and how many of those keys still point at them.
    QHash<qint64, int> replaced;
    for (const Write &write : writes) {
        const CacheKey id(write.section, write.key);
        const QString &text = write.text;
        std::optional<qint64> oldId;
        if (const auto it = c.cache.constFind(id); it != c.cache.cend()) {
            if (sameText(it->text, text))
                continue;
            oldId = it->textId;
        } else {
            sqlite3_stmt *statement = c.selectTextId.get();
            const StatementUse use(statement);
            if (!bindText(statement, 1, id.first) || !bindText(statement, 2, id.second))
                return false;
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                oldId = sqlite3_column_int64(statement, 0);
            else if (rc != SQLITE_DONE)
                return false;
        }

        std::optional<qint64> newId;
        QByteArray digest;
        if (const CachedValue *cached = cachedText(text)) {
            newId = cached->textId;
            digest = cached->digest;
        }
        // A text read from the file comes with its digest: while the file
        // still holds it, it is neither converted nor hashed again.
        if (!newId && !write.digest.isEmpty()) {
            if (!findText(write.digest, &newId))
                return false;
            if (newId)
                digest = write.digest;
        }
        if (!newId) {
            QByteArray utf8 = text.toUtf8();
            digest = digestOf(utf8);
            if (!findText(digest, &newId))
                return false;
            if (!newId) {
                // The key keeps pointing at its old row until the new text has one.
                if (oldId)
                    ++replaced[*oldId];
                const auto same =
                    std::find_if(newTexts.begin(), newTexts.end(),
                                 [&digest](const NewText &t) { return t.digest == digest; });
                if (same != newTexts.end())
                    same->keys.append(id);
                else
                    newTexts.append(NewText{std::move(utf8), std::move(digest), text, {id}});
                continue;
            }
        }

        if (newId != oldId) {
            if (!pointKey(id, *newId))
                return false;
            if (oldId)
                replaced.insert(*oldId, replaced.value(*oldId));
        }
        // Later keys of the batch find this text by it; a failed batch clears the cache.
        c.cache.insert(id, CachedValue{*newId, text, digest});
    }

    // A row is free once only keys that get a new text still point at it.
    QList<qint64> freeRows;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        sqlite3_stmt *statement = c.countReferences.get();
        const StatementUse use(statement);
        if (sqlite3_bind_int64(statement, 1, it.key()) != SQLITE_OK ||
            sqlite3_step(statement) != SQLITE_ROW)
            return false;
        if (sqlite3_column_int64(statement, 0) == it.value())
            freeRows.append(it.key());
    }
    for (NewText &newText : newTexts) {
        qint64 textId = 0;
        if (!freeRows.isEmpty()) {
            textId = freeRows.takeLast();
            sqlite3_stmt *statement = c.updateText.get();
            const StatementUse use(statement);
            if (!bindBytes(statement, 1, newText.digest) ||
                !bindBytes(statement, 2, newText.utf8) ||
                sqlite3_bind_int64(statement, 3, textId) != SQLITE_OK ||
                sqlite3_step(statement) != SQLITE_DONE)
                return false;
        } else {
            sqlite3_stmt *statement = c.insertText.get();
            const StatementUse use(statement);
            if (!bindBytes(statement, 1, newText.digest) ||
                !bindBytes(statement, 2, newText.utf8) || sqlite3_step(statement) != SQLITE_DONE)
                return false;
            textId = sqlite3_last_insert_rowid(c.db.get());
        }
        newText.utf8.clear();
        for (const CacheKey &id : std::as_const(newText.keys)) {
            if (!pointKey(id, textId))
                return false;
            c.cache.insert(id, CachedValue{textId, newText.text, newText.digest});
        }
    }
    for (const qint64 textId : std::as_const(freeRows)) {
        sqlite3_stmt *statement = c.deleteOrphanText.get();
        const StatementUse use(statement);
        if (sqlite3_bind_int64(statement, 1, textId) != SQLITE_OK ||
            sqlite3_step(statement) != SQLITE_DONE)
            return false;
    }
    return execute(c.commit.get());
}

const SqliteSettingsStore::CachedValue *SqliteSettingsStore::cachedText(const QString &text) const
{
    for (const CachedValue &value : m_writer.cache) {
        if (sameText(value.text, text))
            return &value;
    }
    return nullptr;
}

// After a large text the log holds it a second time until the next write
// starts the log again; copied back now, it is cut to nothing at once.
void SqliteSettingsStore::truncateLog()
{
    if (!m_writer.db || m_writer.walPages < checkpointPages)
        return;
    sqlite3_wal_checkpoint_v2(m_writer.db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                              nullptr);
    m_writer.walPages = 0;
}

bool SqliteSettingsStore::execute(sqlite3_stmt *statement)
{
    const StatementUse use(statement);
    const int rc = sqlite3_step(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

QString SqliteSettingsStore::lastError(const Connection &connection)
{
    if (!connection.db)
        return u"no database"_s;
    return u"%1 (SQLite code %2)"_s.arg(QString::fromUtf8(sqlite3_errmsg(connection.db.get())))
        .arg(sqlite3_extended_errcode(connection.db.get()));
}
