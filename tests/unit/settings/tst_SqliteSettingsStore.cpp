/*
 * Exercises the SQLite-backed settings store end to end. Values given to writeValue or writeValues
 * are readable from the store at once and are committed to the file in the background;
 * WAIT_UNTIL_STORED waits for that before a test inspects the file through RawDatabase, a second
 * plain connection. Large or failing batches go through a pending log at the store path plus
 * "-pending", which a new store replays at start. Other tests hold SQLite's write lock from
 * another connection or set a file size limit to make commits fail, and check damaged or foreign
 * files moved aside, the fallback to memory, owner-only modes and text rows shared between keys by
 * content.
 */
#include "PendingLog.h"
#include "PersistedValues.h"
#include "SqliteSettingsStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Until the writer thread has committed everything handed to it (reported on
// this thread's event loop).
#define WAIT_UNTIL_STORED(store) QTRY_COMPARE_WITH_TIMEOUT((store).unstoredValues(), 0, 20000)

namespace {

// A second, plain SQLite connection to the store file: what another running copy
// or a person with the sqlite3 shell sees.
class RawDatabase
{
public:
    // Opens read-write without the create flag, so a missing file leaves a handle on which every
    // statement fails to prepare: rows gives nothing and number gives -1.
    explicit RawDatabase(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    // Copies are deleted so that only one object ever closes the handle.
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    // Returns SQLite's result code; several statements separated by semicolons run in turn, which
    // the page-size test relies on.
    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // Every row, each column as its bytes.
    QList<QList<QByteArray>> rows(const char *sql)
    {
        // Each column is fetched as a blob, so text comes back as its stored bytes, NULL as an
        // empty array and numbers as SQLite's text form of them, which number parses. A statement
        // that does not prepare yields no rows.
        QList<QList<QByteArray>> result;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QList<QByteArray> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, i));
                row.append(QByteArray(data, sqlite3_column_bytes(statement, i)));
            }
            result.append(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    qint64 number(const char *sql)
    {
        const auto result = rows(sql);
        // -1 when there is no row, so a count of zero still reads as 0.
        return result.isEmpty() ? -1 : result.first().first().toLongLong();
    }

private:
    // Null when unset; sqlite3_close_v2 does nothing for a null handle.
    sqlite3 *m_db = nullptr;
};

QString textWithNul()
{
    // The explicit length 12 keeps the NUL and "after" in the string; built from the literal alone
    // it would end at the NUL.
    return QStringView(u"before\0after", 12).toString();
}

QString largeText(qsizetype size, QChar mark)
{
    const QString line = u"Grüße – ünïcödé line\r\n"_s;
    QString text;
    text.reserve(size);
    text.append(mark);
    while (text.size() < size)
        text.append(line);
    text.truncate(size);
    return text;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString &path)
{
    // Only the permission bits, setuid, setgid and sticky included; 0 if stat fails.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A value as another program sees it in the file; empty when it is not there.
QByteArray storedValue(const QString &path, const char *key)
{
    // A missing file gives an empty array without a connection being opened. key is pasted into
    // the SQL as a literal, so it must hold no single quote, and only the first row's first column
    // is returned.
    if (!QFileInfo::exists(path))
        return {};
    RawDatabase db(path);
    return db.rows(QByteArray("SELECT value FROM settings WHERE \"key\" = '") + key + "'")
        .value(0)
        .value(0);
}

// The digest the store keeps of a text.
QByteArray digestOf(const QString &text)
{
    // BLAKE2b with a 256-bit result over the UTF-8 bytes, 32 bytes long; tests put it in the
    // pending log to name a text the file holds.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Blake2b_256);
}

qint64 utf8Size(const QString &text)
{
    // Bytes as stored: largeText's non-ASCII letters take more bytes than characters, so the
    // pending-log bounds use this rather than the length.
    return text.toUtf8().size();
}

QHash<QString, qint64> textIdsOfEntries(const QString &path)
{
    QHash<QString, qint64> ids;
    RawDatabase db(path);
    for (const auto &row : db.rows("SELECT \"key\", text_id FROM entries WHERE section = "
                                   "'Entries'"))
        ids.insert(QString::fromUtf8(row.at(0)), row.at(1).toLongLong());
    return ids;
}

} // namespace

// Every test starts with a new temporary folder in which the store's own folder does not exist
// yet, so the store must create it.
class SqliteSettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void unpairedSurrogateReadsBackAlikeInEveryRun();
    void emptyTextIsNotAMissingValue();
    void readingCreatesNothing();

    void damagedFileIsKeptAside_data();
    void damagedFileIsKeptAside();
    void keptAsideFileNeverReplacesAnother();
    void unusableLocationFallsBackToMemory();

    void writeWaitsWhileAnotherCopyHoldsTheLock();
    void writeWaitsWhileTheDiskIsFull();
    void readFailsWhenTheStoreCannotBeRead();
    void twoCopiesLastWriteWins();
    void busyAtStartUpIsTriedAgainAndMerged();
    void failedWriteIsTriedAgainInTheBackground_data();
    void failedWriteIsTriedAgainInTheBackground();
    void removedStoreIsCreatedAgain_data();
    void removedStoreIsCreatedAgain();

    void createdFoldersAndFilesAreOwnerOnly();
    void existingFileAndOwnFolderBecomeOwnerOnly();
    void defaultPathFollowsXdgDataHome();
    void ownFolderLosesOnlyGroupAndOtherBits_data();
    void ownFolderLosesOnlyGroupAndOtherBits();
    void symlinkedStoreIsFollowedAndItsModesLeftAlone_data();
    void symlinkedStoreIsFollowedAndItsModesLeftAlone();
    void foreignDatabaseIsKeptAsideUntouched_data();
    void foreignDatabaseIsKeptAsideUntouched();

    void settingsViewShowsEveryValue();
    void historyShiftStoresOnlyTheNewText_data();
    void historyShiftStoresOnlyTheNewText();
    void sharedTextSurvivesOverwritingOneKey();
    void overwrittenTextDoesNotLingerInTheFile();
    void writingTheSameTextAgainCommitsNothing();
    void logIsEmptiedOnceWritesPause();
    void writesLeftInTheLogAreStoredAtStart_data();
    void writesLeftInTheLogAreStoredAtStart();
    void largeTextIsLoggedOnlyUntilCommitted();
    void textTheFileHoldsIsLoggedByItsDigest_data();
    void textTheFileHoldsIsLoggedByItsDigest();
    void loggedDigestIsLookedUpInTheFile_data();
    void loggedDigestIsLookedUpInTheFile();
    void textsReadFromTheLogAreNotLoggedAgain();
    void logIsMadeAgainWithARemovedFolder();
    void restoredTextWrittenBackIsNotHandedOver();
    void storeWithLargePagesIsRewrittenWhenSmall_data();
    void storeWithLargePagesIsRewrittenWhenSmall();
    void batchPassesTextsAlong_data();
    void batchPassesTextsAlong();
    void batchIsAllOrNothing_data();
    void batchIsAllOrNothing();

    void laterWriteOfAKeyWins_data();
    void laterWriteOfAKeyWins();
    void batchStaysWholeWhileTheWriterCatchesUp();
    void readsSeeWritesBeforeTheyAreCommitted_data();
    void readsSeeWritesBeforeTheyAreCommitted();
    void destructionStoresEverythingHandedOver_data();
    void destructionStoresEverythingHandedOver();

private:
    QString storePath() const { return m_dir->path() + u"/Quillet/settings.sqlite"_s; }
    // Runs the store at its default place under dataHome, as the program does.
    template <typename F> void withDataHome(const QString &dataHome, const F &use)
    {
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        use();
        qputenv("XDG_DATA_HOME", previous);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and each data row, so no store, log or lock carries over from one
// to the next.
void SqliteSettingsStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void SqliteSettingsStoreTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"plain"_s;
    QTest::newRow("CRLF lines") << u"first\r\nsecond\r\n"_s;
    QTest::newRow("lone CR") << u"a\rb\r"_s;
    QTest::newRow("mixed line breaks") << u"a\nb\r\nc\rd\n\n"_s;
    QTest::newRow("tabs") << u"\tone\ttwo\t"_s;
    QTest::newRow("line and paragraph separators") << u"one\u2028two\u2029three"_s;
    QTest::newRow("NUL inside") << textWithNul();
    QTest::newRow("NUL only") << QString(QChar(0));
    QTest::newRow("non-ASCII letters") << u"Grüße, Ωμέγα, Привет, 日本語, 😀"_s;
    QTest::newRow("leading BOM") << u"\uFEFFtext after a byte-order mark"_s;
    QTest::newRow("BOM only") << u"\uFEFF"_s;
    QTest::newRow("leading U+FFFE") << u"\uFFFEtext"_s;
    QTest::newRow("spaces only") << u"   "_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("null") << QString();
    QTest::newRow("1 MB of lines") << largeText(1024 * 1024, QChar(u'\uFEFF'));
}

void SqliteSettingsStoreTest::roundTrip()
{
    QFETCH(QString, text);
    // A default no row uses, so that an empty or null text cannot pass for the default.
    const QString unset = u"<never written>"_s;
    {
        SqliteSettingsStore store(storePath());
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
        QVERIFY(
            store.writeValue(PersistedValues::permEntries, PersistedValues::permEntryKey(1), text));
        const auto value =
            store.readValue(PersistedValues::permEntries, PersistedValues::permEntryKey(1), unset);
        QVERIFY(value.has_value());
        QCOMPARE(*value, text);
    }
    // The first store has been destroyed, so this one reads what was committed, not what was held
    // in memory.
    SqliteSettingsStore reopened(storePath());
    const auto value =
        reopened.readValue(PersistedValues::permEntries, PersistedValues::permEntryKey(1), unset);
    QVERIFY(value.has_value());
    // A lost tail, such as everything after a NUL, shows first as a size mismatch.
    QCOMPARE(value->size(), text.size());
    QCOMPARE(*value, text);
    // A null text written comes back as an empty but non-null string.
    QVERIFY(!value->isNull());
}

void SqliteSettingsStoreTest::unpairedSurrogateReadsBackAlikeInEveryRun()
{
    // 0xD800 is a high surrogate with no low one after it, so the text is not valid UTF-16.
    const QString text = u"a"_s + QChar(0xD800) + u"b"_s;
    std::optional<QString> sameRun;
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(PersistedValues::entries, PersistedValues::entryKey(0), text));
        sameRun = store.readValue(PersistedValues::entries, PersistedValues::entryKey(0), u"d"_s);
    }
    SqliteSettingsStore reopened(storePath());
    const auto nextRun =
        reopened.readValue(PersistedValues::entries, PersistedValues::entryKey(0), u"d"_s);
    QVERIFY(nextRun.has_value());
    QVERIFY(QStringView(*nextRun).isValidUtf16());
    // The same run must read what a new run reads, a valid UTF-16 string, so the text is replaced
    // when written and not only when the file is read again.
    QCOMPARE(sameRun, nextRun);
}

void SqliteSettingsStoreTest::emptyTextIsNotAMissingValue()
{
    using namespace PersistedValues;
    {
        SqliteSettingsStore store(storePath());
        // Until written, calcEntries/memory gives its default; afterwards the empty text is a
        // value of its own.
        QCOMPARE(store.readValue(calcEntries, memory, u"0"_s), u"0"_s);
        QVERIFY(store.writeValue(calcEntries, memory, u""_s));
        QCOMPARE(store.readValue(calcEntries, memory, u"0"_s), u""_s);
        // A null QString is stored as well, so the next run reads left as empty while top, never
        // written, still gives its default.
        QVERIFY(store.writeValue(intern, left, QString()));
    }
    SqliteSettingsStore store(storePath());
    QCOMPARE(store.readValue(calcEntries, memory, u"0"_s), u""_s);
    QCOMPARE(store.readValue(intern, left, u"centre"_s), u""_s);
    QCOMPARE(store.readValue(intern, top, u"centre"_s), u"centre"_s);
    QCOMPARE(store.readValue(entries, entryKey(0), u""_s), u""_s);
}

void SqliteSettingsStoreTest::readingCreatesNothing()
{
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(PersistedValues::intern, PersistedValues::left, u"120"_s));
        QCOMPARE(store.readValue(PersistedValues::intern, PersistedValues::top, u"d"_s), u"d"_s);
        QCOMPARE(store.readValue(PersistedValues::entries, PersistedValues::entryKey(3), u"d"_s),
                 u"d"_s);
    }
    RawDatabase db(storePath());
    // After one write and two reads of unset keys the file holds one entry and one text: reading
    // adds no rows.
    QCOMPARE(db.number("SELECT count(*) FROM entries"), 1);
    QCOMPARE(db.number("SELECT count(*) FROM texts"), 1);
}

void SqliteSettingsStoreTest::damagedFileIsKeptAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage bytes") << u"garbage"_s;
    QTest::newRow("garbage with journal files") << u"garbage+journal"_s;
    QTest::newRow("truncated database") << u"truncated"_s;
}

void SqliteSettingsStoreTest::damagedFileIsKeptAside()
{
    QFETCH(QString, damage);
    const QString path = storePath();
    const QByteArray walBytes = QByteArray("not a real WAL ").repeated(100);
    // Six large texts make a real store big enough that cutting it in half damages its content.
    if (damage == "truncated"_L1) {
        {
            SqliteSettingsStore store(path);
            for (int slot = 0; slot < 6; ++slot)
                QVERIFY(store.writeValue(PersistedValues::entries, PersistedValues::entryKey(slot),
                                         largeText(60000, QChar(u'0' + slot))));
        }
        QFile file(path);
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(writeFile(path, QByteArray("This is not an SQLite database. ").repeated(500)));
        if (damage == "garbage+journal"_L1) {
            // Stray WAL and shared-memory files beside the garbage must be moved aside with it
            // rather than applied to the new store.
            QVERIFY(writeFile(path + u"-wal"_s, walBytes));
            QVERIFY(writeFile(path + u"-shm"_s, QByteArray(32768, '\0')));
        }
    }
    const QByteArray damagedBytes = fileBytes(path);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"damaged.*kept as"_s));
    {
        SqliteSettingsStore store(path);
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::ReplacedDamaged);
        const QString aside = store.keptAsidePath();
        // The kept-aside name is the store's name plus ".damaged-", eight digits, a dash and six
        // digits, the stamp pattern that keptAsideFileNeverReplacesAnother builds with
        // yyyyMMdd-HHmmss.
        QVERIFY2(QRegularExpression(u"/settings\\.sqlite\\.damaged-\\d{8}-\\d{6}$"_s)
                     .match(aside)
                     .hasMatch(),
                 qPrintable(aside));
        QVERIFY(store.openDiagnostic().contains(aside));
        // The moved file is byte for byte what lay there before the store opened it.
        QCOMPARE(fileBytes(aside), damagedBytes);
        if (damage == "garbage+journal"_L1) {
            QCOMPARE(fileBytes(aside + u"-wal"_s), walBytes);
            QVERIFY(QFileInfo::exists(aside + u"-shm"_s));
        }

        // The replacement starts empty: the default comes back and a write is accepted.
        QCOMPARE(store.readValue(PersistedValues::entries, PersistedValues::entryKey(0), u"d"_s),
                 u"d"_s);
        QVERIFY(store.writeValue(PersistedValues::entries, PersistedValues::entryKey(0), u"new"_s));
    }
    SqliteSettingsStore reopened(path);
    // On the next start the file is sound: no diagnostic, and the value written after the
    // replacement.
    QCOMPARE(reopened.openState(), SqliteSettingsStore::OpenState::Opened);
    QVERIFY(reopened.openDiagnostic().isEmpty());
    QCOMPARE(reopened.readValue(PersistedValues::entries, PersistedValues::entryKey(0), u"d"_s),
             u"new"_s);
}

void SqliteSettingsStoreTest::keptAsideFileNeverReplacesAnother()
{
    const QString path = storePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeFile(path, QByteArray("garbage ").repeated(1000)));
    // Earlier damaged copies under every name this start-up could choose by the clock.
    QStringList decoys;
    const QDateTime now = QDateTime::currentDateTime();
    // Names from one second before to five after the current time, each also with a "-2" ending,
    // cover the stamps the store can meet while this test runs.
    for (int second = -1; second <= 5; ++second) {
        const QString name =
            path + u".damaged-"_s + now.addSecs(second).toString(u"yyyyMMdd-HHmmss"_s);
        decoys << name << name + u"-2"_s;
    }
    for (const QString &decoy : std::as_const(decoys))
        QVERIFY(writeFile(decoy, decoy.toUtf8()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"damaged"_s));
    SqliteSettingsStore store(path);
    QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::ReplacedDamaged);
    // The store picks a name none of the decoys uses and leaves every decoy's content as written.
    QVERIFY(!decoys.contains(store.keptAsidePath()));
    QCOMPARE(fileBytes(store.keptAsidePath()), QByteArray("garbage ").repeated(1000));
    for (const QString &decoy : std::as_const(decoys))
        QCOMPARE(fileBytes(decoy), decoy.toUtf8());
}

void SqliteSettingsStoreTest::unusableLocationFallsBackToMemory()
{
    // A file where the folder should be: no folder can be created (this holds for root too).
    const QString blocker = m_dir->path() + u"/blocker"_s;
    QVERIFY(writeFile(blocker, "x"));
    const QString path = blocker + u"/Quillet/settings.sqlite"_s;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"kept in memory"_s));
    SqliteSettingsStore store(path);
    QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::InMemory);
    // The location cannot be used, so values live only in memory for this run.
    QVERIFY(store.openDiagnostic().contains(u"cannot be used"_s));
    QCOMPARE(store.readValue(PersistedValues::intern, PersistedValues::left, u"d"_s), u"d"_s);
    QVERIFY(store.writeValue(PersistedValues::intern, PersistedValues::left, u"7"_s));
    QCOMPARE(store.readValue(PersistedValues::intern, PersistedValues::left, u"d"_s), u"7"_s);
    // The file that blocks the folder is left as it was.
    QCOMPARE(fileBytes(blocker), QByteArray("x"));
}

void SqliteSettingsStoreTest::writeWaitsWhileAnotherCopyHoldsTheLock()
{
    using namespace PersistedValues;
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(messageEntries, messageEntry, u"before"_s));
    // The first value is committed before the lock is taken, so only the second write meets it.
    WAIT_UNTIL_STORED(store);
    {
        RawDatabase other(storePath());
        // BEGIN IMMEDIATE takes SQLite's write lock on the other connection and holds it until
        // ROLLBACK.
        QCOMPARE(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store.*tries again"_s));
        QVERIFY(store.writeValue(messageEntries, messageEntry, u"after"_s));
        // The new text reads back at once although it is not in the file.
        QCOMPARE(store.readValue(messageEntries, messageEntry, u"d"_s), u"after"_s);
        // Waits until the store reports a try in the background, so the checks below see the state
        // while the lock is still held.
        QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
        QCOMPARE(store.unstoredValues(), 1);
        // The file still has the old text; the lock kept the new one from being committed.
        QCOMPARE(storedValue(storePath(), "MessageEntry"), QByteArray("before"));
        QCOMPARE(store.readValue(messageEntries, messageEntry, u"d"_s), u"after"_s);
        QCOMPARE(other.exec("ROLLBACK"), SQLITE_OK);
    }
    // Once the lock is released the store warns that it can write again, and the waiting value is
    // committed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    WAIT_UNTIL_STORED(store);
    QCOMPARE(storedValue(storePath(), "MessageEntry"), QByteArray("after"));
    QCOMPARE(store.readValue(messageEntries, messageEntry, u"d"_s), u"after"_s);
    SqliteSettingsStore reopened(storePath());
    QCOMPARE(reopened.readValue(messageEntries, messageEntry, u"d"_s), u"after"_s);
}

void SqliteSettingsStoreTest::writeWaitsWhileTheDiskIsFull()
{
    using namespace PersistedValues;
    // About two million characters, far above the 256 KiB limit set below.
    const QString big = largeText(2 * 1024 * 1024, QChar(u'B'));
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(entries, entryKey(0), u"before"_s));
    QVERIFY(store.writeValue(entries, entryKey(1), u"kept"_s));
    WAIT_UNTIL_STORED(store);

    // A file size limit fails writes past it as a full disk would, also for root.
    rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = original;
    // Only the soft limit is lowered, which the test process may raise again later.
    tight.rlim_cur = 256 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store.*tries again"_s));
    const bool accepted = store.writeValue(entries, entryKey(0), big);
    // The writer has met the full disk, and met it again in the background.
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    // Both values are taken while the limit is still in force and the write still fails.
    const QByteArray whileFull = storedValue(storePath(), "Entry0");
    const auto readWhileFull = store.readValue(entries, entryKey(0), u"d"_s);
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    // All checks come after the limit and handler are restored: a failing check returns at once
    // and would otherwise leave the process limited for the tests that follow.
    QVERIFY(accepted);
    QCOMPARE(whileFull, QByteArray("before"));
    QCOMPARE(readWhileFull, big);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    // A new write once the limit is lifted lets the waiting large one through as well.
    QVERIFY(store.writeValue(entries, entryKey(2), u"works again"_s));
    WAIT_UNTIL_STORED(store);
    {
        SqliteSettingsStore reopened(storePath());
        QCOMPARE(reopened.readValue(entries, entryKey(0), u"d"_s), big);
        QCOMPARE(reopened.readValue(entries, entryKey(1), u"d"_s), u"kept"_s);
        QCOMPARE(reopened.readValue(entries, entryKey(2), u"d"_s), u"works again"_s);
    }
    RawDatabase db(storePath());
    // Three text rows remain, for the large text, "kept" and "works again"; "before" went when
    // Entry0 changed.
    QCOMPARE(db.number("SELECT count(*) FROM texts"), 3);
    // The failed commits left the file consistent.
    QCOMPARE(db.rows("PRAGMA integrity_check").value(0).value(0), QByteArray("ok"));
}

void SqliteSettingsStoreTest::readFailsWhenTheStoreCannotBeRead()
{
    using namespace PersistedValues;
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(permEntries, permEntryKey(2), u"text"_s));
    QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), u"text"_s);
    WAIT_UNTIL_STORED(store);
    QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), u"text"_s);
    // Someone reshapes the file with the sqlite3 shell while the program runs.
    RawDatabase other(storePath());
    // Renaming the table from another connection makes the store's queries fail while the file
    // itself stays.
    QCOMPARE(other.exec("ALTER TABLE entries RENAME TO entries_elsewhere"), SQLITE_OK);

    // A store that cannot be read gives no value, never the default in its place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot read PermEntries/PermEntry2"_s));
    QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot read PermEntries/PermEntry3"_s));
    // A key the store has not read before fails in the same way.
    QCOMPARE(store.readValue(permEntries, permEntryKey(3), u"d"_s), std::nullopt);
    // A text written meanwhile is kept in memory, and read back from there.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store.*tries again"_s));
    QVERIFY(store.writeValue(permEntries, permEntryKey(2), u"other"_s));
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), u"other"_s);
    // The write cannot be committed without the table either, so it stays counted as unstored.
    QCOMPARE(store.unstoredValues(), 1);
}

void SqliteSettingsStoreTest::twoCopiesLastWriteWins()
{
    using namespace PersistedValues;
    // Two stores on one file stand for two running copies; each reads the other's commits.
    SqliteSettingsStore first(storePath());
    SqliteSettingsStore second(storePath());
    QVERIFY(first.writeValue(entries, entryKey(0), u"one"_s));
    WAIT_UNTIL_STORED(first);
    QCOMPARE(second.readValue(entries, entryKey(0), u"d"_s), u"one"_s);
    QVERIFY(second.writeValue(entries, entryKey(0), u"two"_s));
    WAIT_UNTIL_STORED(second);
    QCOMPARE(first.readValue(entries, entryKey(0), u"d"_s), u"two"_s);
    // The first copy still remembers "one" as its own last write; it must store it anyway.
    QVERIFY(first.writeValue(entries, entryKey(0), u"one"_s));
    WAIT_UNTIL_STORED(first);
    QCOMPARE(second.readValue(entries, entryKey(0), u"d"_s), u"one"_s);
    // The second copy last saw "two" stored once; its text row is gone now.
    QVERIFY(second.writeValue(entries, entryKey(1), u"two"_s));
    WAIT_UNTIL_STORED(second);
    QCOMPARE(first.readValue(entries, entryKey(1), u"d"_s), u"two"_s);
    RawDatabase db(storePath());
    // Two text rows remain, for "one" and "two"; nothing of the earlier states lingers.
    QCOMPARE(db.number("SELECT count(*) FROM texts"), 2);
}

void SqliteSettingsStoreTest::createdFoldersAndFilesAreOwnerOnly()
{
    const QString path = m_dir->path() + u"/data/new/Quillet/settings.sqlite"_s;
    // With the process mask at 0, the modes checked below can only come from the store itself.
    const mode_t previousMask = ::umask(0);
    {
        SqliteSettingsStore store(path);
        ::umask(previousMask);
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
        QVERIFY(store.writeValue(PersistedValues::intern, PersistedValues::top, u"1"_s));
        // Every folder level the store created is owner-only, not just the last.
        for (const QString &folder : {m_dir->path() + u"/data"_s, m_dir->path() + u"/data/new"_s,
                                      m_dir->path() + u"/data/new/Quillet"_s})
            QCOMPARE(modeOf(folder), mode_t(0700));
        // The WAL and shared-memory files exist while the store is open and must be owner-only
        // like the database.
        for (const QString &file : {path, path + u"-wal"_s, path + u"-shm"_s}) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QCOMPARE(modeOf(file), mode_t(0600));
        }
    }
    ::umask(previousMask);
}

void SqliteSettingsStoreTest::existingFileAndOwnFolderBecomeOwnerOnly()
{
    const QString dataHome = m_dir->path() + u"/xdg-data"_s;
    const QString folder = dataHome + u"/Quillet"_s;
    QVERIFY(QDir().mkpath(folder));
    // 0755 for the folder and 0644 for the files below, as a permissive umask would leave them.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther));
    QVERIFY(writeFile(folder + u"/settings.sqlite"_s, QByteArray()));
    QVERIFY(writeFile(folder + u"/settings.sqlite-wal"_s, QByteArray()));
    for (const QString &file : {folder + u"/settings.sqlite"_s, folder + u"/settings.sqlite-wal"_s})
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(modeOf(folder), mode_t(0755));

    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    {
        // The default constructor finds its path through XDG_DATA_HOME.
        SqliteSettingsStore store;
        QCOMPARE(store.path(), folder + u"/settings.sqlite"_s);
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
    }
    qputenv("XDG_DATA_HOME", previous);
    // Opening the store tightened the existing folder and file to owner-only.
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(folder + u"/settings.sqlite"_s), mode_t(0600));
}

void SqliteSettingsStoreTest::defaultPathFollowsXdgDataHome()
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/somewhere/data");
    // Only the variable is read; no folder has to exist.
    const QString path = SqliteSettingsStore::defaultPath();
    qputenv("XDG_DATA_HOME", previous);
    QCOMPARE(path, u"/somewhere/data/Quillet/settings.sqlite"_s);
}

// The settings view is what someone querying the file sees: each value is text with its NUL, CRLF
// and non-ASCII bytes intact, Entry1 and Entry2 show the same text separately, and the empty value
// is an empty text, not NULL.
void SqliteSettingsStoreTest::settingsViewShowsEveryValue()
{
    using namespace PersistedValues;
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(entries, entryKey(0), textWithNul()));
        QVERIFY(store.writeValue(entries, entryKey(1), u"Grüße\r\n"_s));
        QVERIFY(store.writeValue(entries, entryKey(2), u"Grüße\r\n"_s));
        QVERIFY(store.writeValue(calcEntries, memory, u""_s));
    }
    RawDatabase db(storePath());
    const auto rows = db.rows("SELECT section, \"key\", value, typeof(value) FROM settings "
                              "ORDER BY section, \"key\"");
    const QList<QList<QByteArray>> expected = {
        {"CalcEntries", "M1", "", "text"},
        {"Entries", "Entry0", textWithNul().toUtf8(), "text"},
        {"Entries", "Entry1", "Grüße\r\n", "text"},
        {"Entries", "Entry2", "Grüße\r\n", "text"},
    };
    QCOMPARE(rows, expected);
}

void SqliteSettingsStoreTest::historyShiftStoresOnlyTheNewText_data()
{
    QTest::addColumn<bool>("equalCopies");
    QTest::addColumn<bool>("reopenBeforeShift");
    QTest::newRow("texts shared with the caller") << false << false;
    QTest::newRow("equal copies of the texts") << true << false;
    QTest::newRow("store reopened before the shift") << false << true;
}

void SqliteSettingsStoreTest::historyShiftStoresOnlyTheNewText()
{
    QFETCH(bool, equalCopies);
    QFETCH(bool, reopenBeforeShift);
    using namespace PersistedValues;

    QStringList history;
    // Six texts of 5000 characters, each starting with its own letter so that no two are equal.
    for (int slot = 0; slot < 6; ++slot)
        history << largeText(5000, QChar(u'a' + slot));
    auto store = std::make_unique<SqliteSettingsStore>(storePath());
    for (int slot = 0; slot < 6; ++slot)
        QVERIFY(store->writeValue(entries, entryKey(slot), history.at(slot)));
    WAIT_UNTIL_STORED(*store);
    // A new run that has read nothing yet finds the stored texts by content alone.
    if (reopenBeforeShift)
        store = std::make_unique<SqliteSettingsStore>(storePath());
    // Text row ids before the shift, compared with those after it.
    const QHash<QString, qint64> before = textIdsOfEntries(storePath());
    QCOMPARE(before.size(), 6);

    // The history's shift: from the back, each slot takes its newer neighbour's text.
    const QString newText = largeText(5000, QChar(u'N'));
    for (int slot = 5; slot >= 1; --slot) {
        // equalCopies makes a new QString from the same characters, so the store cannot tell the
        // texts by a shared buffer and must find them by content.
        history[slot] = equalCopies
                            ? QString(history.at(slot - 1).constData(), history.at(slot - 1).size())
                            : history.at(slot - 1);
        QVERIFY(store->writeValue(entries, entryKey(slot), history.at(slot)));
    }
    history[0] = newText;
    QVERIFY(store->writeValue(entries, entryKey(0), newText));
    WAIT_UNTIL_STORED(*store);

    const QHash<QString, qint64> after = textIdsOfEntries(storePath());
    // Moved texts keep their rows; only the new text is added.
    for (int slot = 1; slot < 6; ++slot) {
        // Each slot now points at the row its newer neighbour had, and none at the new text's row.
        QCOMPARE(after.value(entryKey(slot)), before.value(entryKey(slot - 1)));
        QVERIFY(after.value(entryKey(slot)) != after.value(entryKey(0)));
    }
    // Still six rows: the oldest text, now held by no key, went and the new one came in.
    QCOMPARE(RawDatabase(storePath()).number("SELECT count(*) FROM texts"), 6);

    for (int slot = 0; slot < 6; ++slot)
        QCOMPARE(store->readValue(entries, entryKey(slot), u"d"_s), history.at(slot));
    store.reset();
    SqliteSettingsStore reopened(storePath());
    for (int slot = 0; slot < 6; ++slot)
        QCOMPARE(reopened.readValue(entries, entryKey(slot), u"d"_s), history.at(slot));
}

void SqliteSettingsStoreTest::sharedTextSurvivesOverwritingOneKey()
{
    using namespace PersistedValues;
    const auto textRows = [this] {
        return RawDatabase(storePath()).number("SELECT count(*) FROM texts");
    };
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(permEntries, permEntryKey(1), u"shared"_s));
        QVERIFY(store.writeValue(permEntries, permEntryKey(2), u"shared"_s));
        WAIT_UNTIL_STORED(store);
        // Two keys with the same text share one text row.
        QCOMPARE(textRows(), 1);
        QVERIFY(store.writeValue(permEntries, permEntryKey(1), u"other"_s));
        WAIT_UNTIL_STORED(store);
        // Overwriting one key adds a row for "other" and keeps "shared", which PermEntry2 still
        // holds.
        QCOMPARE(textRows(), 2);
    }
    {
        SqliteSettingsStore store(storePath());
        QCOMPARE(store.readValue(permEntries, permEntryKey(1), u"d"_s), u"other"_s);
        QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), u"shared"_s);
        QVERIFY(store.writeValue(permEntries, permEntryKey(2), u"third"_s));
        WAIT_UNTIL_STORED(store);
        // Replacing the last holder of "shared" removes its row, leaving "other" and "third".
        QCOMPARE(textRows(), 2);
        QVERIFY(store.writeValue(permEntries, permEntryKey(3), u"shared"_s));
        WAIT_UNTIL_STORED(store);
        // "shared" written again gets a new row, since the old one is gone.
        QCOMPARE(textRows(), 3);
    }
    SqliteSettingsStore store(storePath());
    QCOMPARE(store.readValue(permEntries, permEntryKey(1), u"d"_s), u"other"_s);
    QCOMPARE(store.readValue(permEntries, permEntryKey(2), u"d"_s), u"third"_s);
    QCOMPARE(store.readValue(permEntries, permEntryKey(3), u"d"_s), u"shared"_s);
}

void SqliteSettingsStoreTest::overwrittenTextDoesNotLingerInTheFile()
{
    using namespace PersistedValues;
    const QString secret = u"SECRET-CLIPBOARD-TEXT-"_s + largeText(20000, QChar(u'S'));
    // The first 200 characters are enough to find the long text among the file's bytes.
    const QByteArray secretBytes = secret.left(200).toUtf8();
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(entries, entryKey(0), u"short"_s));
        QVERIFY(store.writeValue(entries, entryKey(1), u"SECRET-PASSWORD-42"_s));
        QVERIFY(store.writeValue(entries, entryKey(2), secret));
    }
    // Both texts are in the file before being overwritten, so their absence afterwards is
    // meaningful.
    QVERIFY(fileBytes(storePath()).contains(secretBytes));
    QVERIFY(fileBytes(storePath()).contains("SECRET-PASSWORD-42"));
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(entries, entryKey(1), u"harmless"_s));
        QVERIFY(store.writeValue(entries, entryKey(2), u"harmless too"_s));
    }
    // After the overwrite the old bytes must be gone from both the database and its WAL, not
    // merely unreachable.
    for (const QString &file : {storePath(), storePath() + u"-wal"_s}) {
        const QByteArray bytes = fileBytes(file);
        QVERIFY2(!bytes.contains(secretBytes), qPrintable(file));
        QVERIFY2(!bytes.contains("SECRET-PASSWORD-42"), qPrintable(file));
    }
}

void SqliteSettingsStoreTest::logIsEmptiedOnceWritesPause()
{
    using namespace PersistedValues;
    SqliteSettingsStore store(storePath());
    const QString wal = storePath() + u"-wal"_s;
    // Three texts of four million characters each.
    for (int i = 0; i < 3; ++i)
        QVERIFY(
            store.writeValue(entries, entryKey(i), largeText(4 * 1024 * 1024, QChar(u'a' + i))));
    WAIT_UNTIL_STORED(store);
    // The log held the texts a second time; once no write comes, it is cut.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(wal).size(), 0, 10000);
    // The database holds at least the 12 MiB of the three texts, so the WAL was carried into it
    // before being emptied.
    QVERIFY(QFileInfo(storePath()).size() >= 3 * 4 * 1024 * 1024);
    QCOMPARE(store.readValue(entries, entryKey(2), QString()),
             std::optional<QString>(largeText(4 * 1024 * 1024, QChar(u'c'))));
}

// A run that ends after logging its writes and before committing them: the
// next start finds them, stores them, and empties the log.
void SqliteSettingsStoreTest::writesLeftInTheLogAreStoredAtStart_data()
{
    QTest::addColumn<int>("cutFromEnd");
    QTest::addColumn<QString>("entry0");
    QTest::addColumn<QString>("entry1");
    const QString big = largeText(200000, QChar(u'A'));
    // With the whole log the second batch wins: Entry0 is "B" and Entry1 the large text.
    QTest::newRow("both batches whole") << 0 << u"B"_s << big;
    // One byte cut from the end breaks the second record, so only the first batch applies: Entry0
    // is the large text and Entry1 "old0".
    QTest::newRow("the second cut short") << 1 << big << u"old0"_s;
}

void SqliteSettingsStoreTest::writesLeftInTheLogAreStoredAtStart()
{
    using namespace PersistedValues;
    QFETCH(int, cutFromEnd);
    QFETCH(QString, entry0);
    QFETCH(QString, entry1);
    const QString big = largeText(200000, QChar(u'A'));
    {
        SqliteSettingsStore store(storePath());
        // The file starts with old0 and old1 committed.
        QVERIFY(store.writeValues(entries, {{entryKey(0), u"old0"_s}, {entryKey(1), u"old1"_s}}));
    }
    const QString logPath = storePath() + u"-pending"_s;
    {
        // Writes two batches straight into the pending log, as a run that ended before committing
        // them would leave it.
        PendingLog log(logPath);
        QVERIFY(log.append({{entries, entryKey(0), big}, {entries, entryKey(1), u"old0"_s}}));
        QVERIFY(log.append({{entries, entryKey(0), u"B"_s}, {entries, entryKey(1), big}}));
    }
    QVERIFY(QFile::resize(logPath, QFileInfo(logPath).size() - cutFromEnd));

    {
        SqliteSettingsStore store(storePath());
        QCOMPARE(store.readValue(entries, entryKey(0), QString()), std::optional(entry0));
        QCOMPARE(store.readValue(entries, entryKey(1), QString()), std::optional(entry1));
        WAIT_UNTIL_STORED(store);
        // The log is emptied only after the replayed batches are committed.
        QTRY_COMPARE(QFileInfo(logPath).size(), 0);
    }
    // Committed, not only seen through the store's own memory.
    RawDatabase stored(storePath());
    const auto rows = stored.rows(R"(SELECT "key", value FROM settings ORDER BY "key")");
    // Exactly two rows: replaying adds no other key.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(QString::fromUtf8(rows.at(0).at(1)), entry0);
    QCOMPARE(QString::fromUtf8(rows.at(1).at(1)), entry1);
}

void SqliteSettingsStoreTest::largeTextIsLoggedOnlyUntilCommitted()
{
    using namespace PersistedValues;
    const QString logPath = storePath() + u"-pending"_s;
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(entries, entryKey(0), u"small"_s));
    WAIT_UNTIL_STORED(store);
    // A small text is committed without a log file being made.
    QVERIFY(!QFileInfo::exists(logPath));

    QVERIFY(store.writeValue(entries, entryKey(0), largeText(100000, QChar(u'L'))));
    WAIT_UNTIL_STORED(store);
    // A 100000-character text goes through the log, which still exists after the commit and is
    // then emptied.
    QVERIFY(QFileInfo::exists(logPath));
    QTRY_COMPARE(QFileInfo(logPath).size(), 0);
}

// A text filed passes on texts the file holds: those the history read from it
// at start, or those committed in this run before the log was emptied. The
// log names them by their digests instead of writing them again, and a crash
// before the commit still leaves the whole history.
void SqliteSettingsStoreTest::textTheFileHoldsIsLoggedByItsDigest_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::newRow("texts read at start") << true;
    QTest::newRow("texts committed in this run") << false;
}

void SqliteSettingsStoreTest::textTheFileHoldsIsLoggedByItsDigest()
{
    using namespace PersistedValues;
    QFETCH(bool, restarted);
    const QString logPath = storePath() + u"-pending"_s;
    const QString newText = largeText(300000, QChar(u'N'));
    QList<QString> texts;
    // Three texts of 300000 characters, each marked by its digit.
    for (int k = 0; k < 3; ++k)
        texts.append(largeText(300000, QChar(u'0' + k)));
    const auto writeTexts = [&texts](SqliteSettingsStore &store) {
        for (int k = 0; k < 3; ++k)
            QVERIFY(store.writeValue(entries, entryKey(k), texts.at(k)));
    };
    if (restarted) {
        // An earlier store commits the texts and is destroyed, so the store below only reads them.
        SqliteSettingsStore earlier(storePath());
        writeTexts(earlier);
    }
    SqliteSettingsStore store(storePath());
    QList<QString> read = texts;
    if (restarted) {
        for (int k = 0; k < 3; ++k)
            read[k] = store.readValue(entries, entryKey(k), QString()).value_or(QString());
        // The strings read back are the ones the batch below hands over again.
        QCOMPARE(read, texts);
    } else {
        writeTexts(store);
        WAIT_UNTIL_STORED(store);
        // Here the texts were committed by this store and the log has since been emptied.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(logPath).size(), 0, 10000);
    }

    // Another copy holds the write lock: the batch is logged and not committed.
    RawDatabase other(storePath());
    QCOMPARE(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store.*tries again"_s));
    // Shifts the three texts one slot down and puts newText in Entry0.
    QVERIFY(store.writeValues(entries, {{entryKey(0), newText},
                                        {entryKey(1), read.at(0)},
                                        {entryKey(2), read.at(1)},
                                        {entryKey(3), read.at(2)}}));
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    // The log holds newText and under 1000 bytes more, so the three passed-on texts were logged
    // only by their digests.
    QVERIFY(QFileInfo(logPath).size() >= utf8Size(newText));
    QVERIFY(QFileInfo(logPath).size() < utf8Size(newText) + 1000);

    // What a start after a crash now finds: the file as it was, and the log.
    const QString crashed = m_dir->path() + u"/crashed/settings.sqlite"_s;
    QVERIFY(QDir().mkpath(QFileInfo(crashed).path()));
    // Copies the database, its WAL and the pending log where they exist, leaving the running
    // store's files untouched.
    for (const char *suffix : {"", "-wal", "-pending"}) {
        const QString from = storePath() + QLatin1StringView(suffix);
        QVERIFY(!QFileInfo::exists(from) || QFile::copy(from, crashed + QLatin1StringView(suffix)));
    }
    {
        SqliteSettingsStore afterCrash(crashed);
        // The copy replays the log: newText comes from the log itself, the other three from the
        // copied file by their digests.
        QCOMPARE(afterCrash.readValue(entries, entryKey(0), QString()), std::optional(newText));
        for (int k = 0; k < 3; ++k)
            QCOMPARE(afterCrash.readValue(entries, entryKey(k + 1), QString()),
                     std::optional(texts.at(k)));
    }
    // Committed in the crashed copy, not only held in its memory.
    QCOMPARE(QString::fromUtf8(storedValue(crashed, "Entry3")), texts.at(2));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    // Releasing the lock lets the running store commit its batch.
    QCOMPARE(other.exec("ROLLBACK"), SQLITE_OK);
    WAIT_UNTIL_STORED(store);
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry0")), newText);
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry3")), texts.at(2));
}

// A digest names a text the file held when it was logged. A later commit
// that the log also holds may have replaced it: that write sets the key.
void SqliteSettingsStoreTest::loggedDigestIsLookedUpInTheFile_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("setLater");
    QTest::newRow("the file holds it") << true << false;
    QTest::newRow("no longer held, set by a later write") << false << true;
    QTest::newRow("no longer held, and nothing sets it") << false << false;
}

void SqliteSettingsStoreTest::loggedDigestIsLookedUpInTheFile()
{
    using namespace PersistedValues;
    QFETCH(bool, held);
    QFETCH(bool, setLater);
    const QString kept = largeText(200000, QChar(u'K'));
    const QString gone = largeText(200000, QChar(u'G'));
    const QString newText = largeText(200000, QChar(u'N'));
    {
        SqliteSettingsStore earlier(storePath());
        QVERIFY(earlier.writeValues(entries, {{entryKey(0), kept}, {entryKey(1), u"old1"_s}}));
    }
    {
        PendingLog log(storePath() + u"-pending"_s);
        // Entry1 is logged by a digest; kept is in the file but gone never was, so with held false
        // the lookup finds nothing.
        QVERIFY(
            log.append({{entries, entryKey(0), newText},
                        {entries, entryKey(1), held ? kept : gone, digestOf(held ? kept : gone)},
                        {entries, entryKey(2), u"small"_s}}));
        if (setLater)
            QVERIFY(log.append({{entries, entryKey(1), u"later"_s}}));
    }
    // Entry1 ends as kept when the digest is found, as "later" when a following record sets it,
    // and otherwise as its committed value old1.
    const QString entry1 = held ? kept : setLater ? u"later"_s : u"old1"_s;
    // Only when nothing sets the key does the store warn that the named text is no longer there.
    if (!held && !setLater)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"names texts for Entries/Entry1 .*no longer"_s));
    // Any warning not expected above fails the test.
    QTest::failOnWarning(QRegularExpression(u"."_s));
    {
        SqliteSettingsStore store(storePath());
        // Entry0 and Entry2 come from the same record whether or not the digest is found.
        QCOMPARE(store.readValue(entries, entryKey(0), QString()), std::optional(newText));
        QCOMPARE(store.readValue(entries, entryKey(1), QString()), std::optional(entry1));
        QCOMPARE(store.readValue(entries, entryKey(2), QString()), std::optional(u"small"_s));
    }
    // The outcome is committed, not only held in memory.
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry1")), entry1);
}

// A start hands the log's writes over again, and it and later batches refer
// to the texts the log and the file hold instead of writing them again. The
// file is busy meanwhile, so nothing is committed and the log only grows.
void SqliteSettingsStoreTest::textsReadFromTheLogAreNotLoggedAgain()
{
    using namespace PersistedValues;
    const QString logPath = storePath() + u"-pending"_s;
    const QString inFile = largeText(200000, QChar(u'F'));
    const QString inLog = largeText(200000, QChar(u'L'));
    const QString newText = largeText(200000, QChar(u'N'));
    {
        SqliteSettingsStore earlier(storePath());
        QVERIFY(earlier.writeValue(entries, entryKey(0), inFile));
    }
    {
        // The log holds inLog in full and inFile only by its digest.
        PendingLog log(logPath);
        QVERIFY(log.append(
            {{entries, entryKey(0), inLog}, {entries, entryKey(1), inFile, digestOf(inFile)}}));
    }
    const qint64 logged = QFileInfo(logPath).size();
    // The log stays small since inFile is not written into it.
    QVERIFY(logged < utf8Size(inLog) + 1000);

    auto holder = std::make_unique<RawDatabase>(storePath());
    // The lock, held before the store starts, keeps it from committing the replayed log.
    QCOMPARE(holder->exec("BEGIN IMMEDIATE"), SQLITE_OK);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"locked.*tries the file again"_s));
    SqliteSettingsStore store(storePath());
    // Entry0 comes from the log and Entry1 from the file through the digest.
    const QString readInLog = store.readValue(entries, entryKey(0), QString()).value_or(QString());
    const QString readInFile = store.readValue(entries, entryKey(1), QString()).value_or(QString());
    QCOMPARE(readInLog, inLog);
    QCOMPARE(readInFile, inFile);

    // Hands both read texts back one slot down, with newText in Entry0.
    QVERIFY(store.writeValues(
        entries, {{entryKey(0), newText}, {entryKey(1), readInLog}, {entryKey(2), readInFile}}));
    // The log grows by newText and some overhead only: neither read text is written again.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logPath).size() >= logged + utf8Size(newText), 20000);
    QVERIFY(QFileInfo(logPath).size() < logged + utf8Size(newText) + 1000);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use again"_s));
    holder->exec("ROLLBACK");
    // Ending the transaction and closing the connection free the file; the store reports it in use
    // again and commits.
    holder.reset();
    WAIT_UNTIL_STORED(store);
    QTRY_COMPARE(QFileInfo(logPath).size(), 0);
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry0")), newText);
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry1")), inLog);
    QCOMPARE(QString::fromUtf8(storedValue(storePath(), "Entry2")), inFile);
}

void SqliteSettingsStoreTest::logIsMadeAgainWithARemovedFolder()
{
    using namespace PersistedValues;
    const QString logPath = storePath() + u"-pending"_s;
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(entries, entryKey(0), largeText(100000, QChar(u'1'))));
    WAIT_UNTIL_STORED(store);
    // The log file stays after it is emptied.
    QVERIFY(QFileInfo::exists(logPath));

    // Removes the folder with the database, WAL and log while the store is open.
    QVERIFY(QDir(QFileInfo(storePath()).path()).removeRecursively());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"was removed.*created again"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use again"_s));
    QVERIFY(store.writeValue(entries, entryKey(0), largeText(100000, QChar(u'2'))));
    WAIT_UNTIL_STORED(store);
    // The store made its folder and file again.
    QVERIFY(QFileInfo::exists(storePath()));

    // The next large text is logged where a new start looks for it.
    QVERIFY(store.writeValue(entries, entryKey(0), largeText(100000, QChar(u'3'))));
    WAIT_UNTIL_STORED(store);
    // The log is made again in the new folder.
    QVERIFY(QFileInfo::exists(logPath));
}

void SqliteSettingsStoreTest::writingTheSameTextAgainCommitsNothing()
{
    using namespace PersistedValues;
    const QString text = largeText(100000, QChar(u'x'));
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(permEntries, permEntryKey(1), text));
    WAIT_UNTIL_STORED(store);
    RawDatabase observer(storePath());
    // data_version changes when another connection commits to the file, so it shows whether a
    // write committed anything.
    const qint64 version = observer.number("PRAGMA data_version");

    QVERIFY(store.writeValue(permEntries, permEntryKey(1), text));
    WAIT_UNTIL_STORED(store);
    // An equal text in a new buffer commits nothing either.
    QVERIFY(store.writeValue(permEntries, permEntryKey(1), QString(text.constData(), text.size())));
    WAIT_UNTIL_STORED(store);
    QCOMPARE(observer.number("PRAGMA data_version"), version);

    QVERIFY(store.writeValue(permEntries, permEntryKey(1), text + u'!'));
    WAIT_UNTIL_STORED(store);
    // A changed text does commit.
    QVERIFY(observer.number("PRAGMA data_version") != version);
}

// The test main and the moc include come before the remaining definitions, which works since every
// slot is declared in the class.
QTEST_GUILESS_MAIN(SqliteSettingsStoreTest)
#include "tst_SqliteSettingsStore.moc"

void SqliteSettingsStoreTest::batchPassesTextsAlong_data()
{
    QTest::addColumn<QStringList>("before"); // Entry0 to Entry5
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("texts");

    // Each letter stands for a stored text; the test body turns a letter into the stored text that
    // starts with it.
    const QStringList history{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s};
    // The full shift: each slot takes the text of the slot above it and Entry0 gets the new text
    // X.
    QTest::newRow("new text") << history << QStringList{u"Entry5"_s, u"Entry4"_s, u"Entry3"_s,
                                                        u"Entry2"_s, u"Entry1"_s, u"Entry0"_s}
                              << QStringList{u"E"_s, u"D"_s, u"C"_s, u"B"_s, u"A"_s, u"X"_s};
    // The current entry's text is held by no other key until the second write.
    QTest::newRow("insert swaps") << history << QStringList{u"Entry0"_s, u"Entry3"_s}
                                  << QStringList{u"D"_s, u"A"_s};
    // Entry1 is set to X and then back to A, so the later write wins; Entry0 gets B.
    QTest::newRow("a key twice") << history << QStringList{u"Entry1"_s, u"Entry1"_s, u"Entry0"_s}
                                 << QStringList{u"X"_s, u"A"_s, u"B"_s};
    // Entry0 becomes empty while Entry1 takes its old text.
    QTest::newRow("empty text") << history << QStringList{u"Entry0"_s, u"Entry1"_s}
                                << QStringList{u""_s, u"A"_s};
}

void SqliteSettingsStoreTest::batchPassesTextsAlong()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, texts);
    using namespace PersistedValues;

    QHash<QString, QString> expected;
    {
        SqliteSettingsStore store(storePath());
        SettingsStore::KeyTexts initial;
        for (int slot = 0; slot < 6; ++slot) {
            // Large enough that a lost or duplicated text shows.
            const QString text = before.at(slot) + largeText(20000, QChar(u'0' + slot));
            initial.append({entryKey(slot), text});
            expected.insert(entryKey(slot), text);
        }
        QVERIFY(store.writeValues(entries, initial));
        const QHash<QString, QString> stored = expected;
        SettingsStore::KeyTexts batch;
        for (int i = 0; i < keys.size(); ++i) {
            // A text named like a stored one is that one's text.
            QString text = texts.at(i);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                // A short text becomes the stored text starting with it, so "A" becomes Entry0's
                // text; X matches none and stays short, and the empty text is skipped because
                // every text starts with it.
                if (!text.isEmpty() && it.value().startsWith(text))
                    text = it.value();
            }
            batch.append({keys.at(i), text});
            // QHash::insert replaces, so expected keeps the last write of each key.
            expected.insert(keys.at(i), text);
        }
        QVERIFY(store.writeValues(entries, batch));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(store.readValue(entries, it.key(), u"d"_s), it.value());
    }
    SqliteSettingsStore reopened(storePath());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened.readValue(entries, it.key(), u"d"_s), it.value());
    RawDatabase db(storePath());
    // No entry points at a missing text row.
    QCOMPARE(db.number("SELECT count(*) FROM entries WHERE text_id NOT IN (SELECT id FROM texts)"),
             0);
    // No text row is left that no entry points at.
    QCOMPARE(db.number("SELECT count(*) FROM texts WHERE id NOT IN (SELECT text_id FROM entries)"),
             0);
    QCOMPARE(db.rows("PRAGMA integrity_check").value(0).value(0), QByteArray("ok"));
}

void SqliteSettingsStoreTest::batchIsAllOrNothing_data()
{
    QTest::addColumn<int>("failingPosition"); // which write of the shift meets the full disk
    QTest::newRow("first key") << 0;
    QTest::newRow("middle key") << 3;
    QTest::newRow("last key") << 5;
}

void SqliteSettingsStoreTest::batchIsAllOrNothing()
{
    QFETCH(int, failingPosition);
    using namespace PersistedValues;
    QStringList before;
    for (int slot = 0; slot < 6; ++slot)
        before << u"text %1"_s.arg(slot);
    SqliteSettingsStore store(storePath());
    for (int slot = 0; slot < 6; ++slot)
        QVERIFY(store.writeValue(entries, entryKey(slot), before.at(slot)));
    WAIT_UNTIL_STORED(store);
    const auto storedHistory = [this] {
        QStringList texts;
        RawDatabase db(storePath());
        // One statement: one snapshot of the file.
        for (const auto &row : db.rows("SELECT \"key\", value FROM settings WHERE section = "
                                       "'Entries' ORDER BY \"key\""))
            texts.append(QString::fromUtf8(row.at(1)));
        return texts;
    };

    // A shift from the bottom up; one of its new texts does not fit on the disk.
    SettingsStore::KeyTexts shift;
    QStringList after = before;
    for (int position = 0; position < 6; ++position) {
        // Position 0 writes Entry5, so failingPosition picks which part of the bottom-up shift
        // gets the large text.
        const int slot = 5 - position;
        // Only the failing position gets about two million characters; the others stay short.
        const QString text = position == failingPosition
                                 ? largeText(2 * 1024 * 1024, QChar(u'0' + slot))
                                 : u"new %1"_s.arg(slot);
        shift.append({entryKey(slot), text});
        after[slot] = text;
    }
    rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = original;
    tight.rlim_cur = 256 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store"_s));
    const bool accepted = store.writeValues(entries, shift);
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    const QStringList whileFull = storedHistory();
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(accepted);
    // None of the shift reached the file; this run reads all of it.
    QCOMPARE(whileFull, before);
    // This run already reads every new text although none is in the file.
    for (int slot = 0; slot < 6; ++slot)
        QCOMPARE(store.readValue(entries, entryKey(slot), u"d"_s), after.at(slot));
    // With room again, all of it is stored.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    WAIT_UNTIL_STORED(store);
    QCOMPARE(storedHistory(), after);
}

void SqliteSettingsStoreTest::ownFolderLosesOnlyGroupAndOtherBits_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Group and other bits are cleared and the owner's bits stay as they were.
    QTest::newRow("open to all") << 0755 << 0700;
    QTest::newRow("group may write") << 0770 << 0700;
    // 0500 stays: the store does not give the owner write permission.
    QTest::newRow("read-only for the owner") << 0500 << 0500;
    QTest::newRow("read-only, readable by all") << 0555 << 0500;
    QTest::newRow("already owner-only") << 0700 << 0700;
}

void SqliteSettingsStoreTest::ownFolderLosesOnlyGroupAndOtherBits()
{
    QFETCH(int, before);
    QFETCH(int, after);
    const QString dataHome = m_dir->path() + u"/xdg-data"_s;
    const QString folder = dataHome + u"/Quillet"_s;
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(before)), 0);
    // Without write permission the store may fall back to memory; the mode is what counts.
    withDataHome(dataHome, [] { SqliteSettingsStore store; });
    // The mode is taken before the folder is set back to 0700, so the temporary folder can still
    // be removed if the compare fails.
    const mode_t found = modeOf(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QCOMPARE(found, mode_t(after));
}

void SqliteSettingsStoreTest::symlinkedStoreIsFollowedAndItsModesLeftAlone_data()
{
    QTest::addColumn<bool>("linkFolder"); // else the file is the link
    QTest::newRow("the file is a link") << false;
    QTest::newRow("the folder is a link") << true;
}

void SqliteSettingsStoreTest::symlinkedStoreIsFollowedAndItsModesLeftAlone()
{
    QFETCH(bool, linkFolder);
    const QString dataHome = m_dir->path() + u"/xdg-data"_s;
    const QString folder = dataHome + u"/Quillet"_s;
    const QString elsewhere = m_dir->path() + u"/synced"_s;
    // When the file itself is the link, its target has another name, so the store must follow the
    // link rather than look the name up.
    const QString target = elsewhere + (linkFolder ? u"/settings.sqlite"_s : u"/quillet.db"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(dataHome));
    QVERIFY(writeFile(target, QByteArray()));
    // 0755 and 0644 must survive: the store leaves the modes of what a link points at alone.
    QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    if (linkFolder) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(target, folder + u"/settings.sqlite"_s));
    }

    withDataHome(dataHome, [] {
        SqliteSettingsStore store;
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
        QVERIFY(store.writeValue(PersistedValues::messageEntries, PersistedValues::messageEntry,
                                 u"through the link"_s));
    });
    // The link is still a link, not replaced by a regular file or folder.
    QVERIFY(QFileInfo(linkFolder ? folder : folder + u"/settings.sqlite"_s).isSymLink());
    if (linkFolder)
        QCOMPARE(modeOf(elsewhere), mode_t(0755));
    else
        QCOMPARE(modeOf(target), mode_t(0644));
    // The value was written into the link's target.
    RawDatabase db(target);
    QCOMPARE(db.rows("SELECT value FROM settings WHERE \"key\" = 'MessageEntry'").value(0).value(0),
             QByteArray("through the link"));
}

void SqliteSettingsStoreTest::foreignDatabaseIsKeptAsideUntouched_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::newRow("another program's tables")
        << QByteArray("CREATE TABLE places (id INTEGER PRIMARY KEY, url TEXT);"
                      "INSERT INTO places (url) VALUES ('https://example.org/');");
    QTest::newRow("our table names, another shape")
        << QByteArray("CREATE TABLE texts (a, b); CREATE TABLE entries (x);"
                      "INSERT INTO entries VALUES ('kept');");
    // The right table names with a user_version the store does not expect count as foreign too.
    QTest::newRow("our tables, unknown version")
        << QByteArray("CREATE TABLE texts (id INTEGER PRIMARY KEY, digest BLOB, body BLOB);"
                      "CREATE TABLE entries (section TEXT, \"key\" TEXT, text_id INTEGER);"
                      "PRAGMA user_version = 7;");
}

void SqliteSettingsStoreTest::foreignDatabaseIsKeptAsideUntouched()
{
    QFETCH(QByteArray, schema);
    const QString path = storePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // An empty file becomes a database once the schema runs on it.
    QVERIFY(writeFile(path, QByteArray()));
    {
        RawDatabase other(path);
        QCOMPARE(other.exec(schema.constData()), SQLITE_OK);
    }
    const QByteArray original = fileBytes(path);
    QVERIFY(!original.isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not a Quillet settings store"_s));
    SqliteSettingsStore store(path);
    QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::ReplacedDamaged);
    // The file is kept aside unchanged, and no WAL is made beside it.
    QCOMPARE(fileBytes(store.keptAsidePath()), original);
    QVERIFY(!QFileInfo::exists(store.keptAsidePath() + u"-wal"_s));
    QVERIFY(store.writeValue(PersistedValues::entries, PersistedValues::entryKey(0), u"new"_s));
    QCOMPARE(store.readValue(PersistedValues::entries, PersistedValues::entryKey(0), u"d"_s),
             u"new"_s);
}

void SqliteSettingsStoreTest::busyAtStartUpIsTriedAgainAndMerged()
{
    using namespace PersistedValues;
    {
        SqliteSettingsStore earlier(storePath());
        QVERIFY(earlier.writeValue(permEntries, permEntryKey(1), u"from the last run"_s));
        QVERIFY(earlier.writeValue(permEntries, permEntryKey(3), u"also from the last run"_s));
    }
    // Held through a pointer so the connection can be closed before the test ends.
    auto holder = std::make_unique<RawDatabase>(storePath());
    QCOMPARE(holder->exec("BEGIN IMMEDIATE"), SQLITE_OK);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"locked.*tries the file again"_s));
    SqliteSettingsStore store(storePath());
    // With the file locked at start, the store works in memory.
    QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::InMemory);
    int reloads = 0;
    // Counts each time the store takes up the file's values.
    store.setReloadHandler([&] { ++reloads; });
    QVERIFY(store.writeValue(permEntries, permEntryKey(1), u"newer"_s));
    QVERIFY(store.writeValue(entries, entryKey(0), u"meanwhile"_s));
    QCOMPARE(store.readValue(entries, entryKey(0), u"d"_s), u"meanwhile"_s);
    // Tries in the background stay quiet while the lock is held.
    QTest::failOnWarning(QRegularExpression(u"."_s));
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 2, 20000);
    // No reload while the lock is held.
    QCOMPARE(reloads, 0);

    holder->exec("ROLLBACK");
    holder.reset();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use again"_s));
    // Exactly one reload once the file is free.
    QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, 20000);
    QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
    // Written meanwhile wins; not written meanwhile comes from the file.
    QCOMPARE(store.readValue(permEntries, permEntryKey(1), u"d"_s), u"newer"_s);
    QCOMPARE(store.readValue(entries, entryKey(0), u"d"_s), u"meanwhile"_s);
    QCOMPARE(store.readValue(permEntries, permEntryKey(3), u"d"_s), u"also from the last run"_s);
    QVERIFY(store.writeValue(permEntries, permEntryKey(2), u"afterwards"_s));
    WAIT_UNTIL_STORED(store);
    // Values written while in memory are committed along with later ones.
    QCOMPARE(storedValue(storePath(), "PermEntry1"), QByteArray("newer"));
    QCOMPARE(storedValue(storePath(), "Entry0"), QByteArray("meanwhile"));
    QCOMPARE(storedValue(storePath(), "PermEntry2"), QByteArray("afterwards"));
}

void SqliteSettingsStoreTest::failedWriteIsTriedAgainInTheBackground_data()
{
    QTest::addColumn<bool>("diskFull"); // else another copy holds the lock
    QTest::newRow("lock held") << false;
    QTest::newRow("disk full") << true;
}

void SqliteSettingsStoreTest::failedWriteIsTriedAgainInTheBackground()
{
    QFETCH(bool, diskFull);
    using namespace PersistedValues;
    SqliteSettingsStore store(storePath());
    int reloads = 0;
    // Counts reloads, which should not happen while the file stays in use.
    store.setReloadHandler([&] { ++reloads; });
    QVERIFY(store.writeValue(entries, entryKey(1), u"before"_s));
    WAIT_UNTIL_STORED(store);
    const QString big = largeText(2 * 1024 * 1024, QChar(u'B'));

    auto holder = std::make_unique<RawDatabase>(storePath());
    rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (diskFull) {
        rlimit tight = original;
        tight.rlim_cur = 256 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    } else {
        // In the other row, the other connection holds the write lock.
        QCOMPARE(holder->exec("BEGIN IMMEDIATE"), SQLITE_OK);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store.*tries again"_s));
    // A batch of one small and one large value, which fails either way.
    const bool accepted =
        store.writeValues(entries, {{entryKey(1), u"after"_s}, {entryKey(0), big}});
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    // Said once: the next failing write and the tries in the background are quiet.
    QTest::failOnWarning(QRegularExpression(u"Cannot store"_s));
    const bool secondAccepted = store.writeValue(entries, entryKey(2), u"second"_s);
    // Waits for further tries, so the second write has also been tried while the cause lasts.
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 3, 20000);
    const QByteArray whileFailing = storedValue(storePath(), "Entry1");
    const QByteArray secondWhileFailing = storedValue(storePath(), "Entry2");
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    holder->exec("ROLLBACK");
    holder.reset();
    QVERIFY(accepted);
    QVERIFY(secondAccepted);
    QCOMPARE(whileFailing, QByteArray("before"));
    // Waiting writes are stored together, so the small one waits with the large one.
    QCOMPARE(secondWhileFailing, QByteArray());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    // Polled, since the waiting writes are committed in the background once the cause is gone.
    QTRY_COMPARE_WITH_TIMEOUT(storedValue(storePath(), "Entry1"), QByteArray("after"), 20000);
    QCOMPARE(storedValue(storePath(), "Entry0"), big.toUtf8());
    QCOMPARE(storedValue(storePath(), "Entry2"), QByteArray("second"));
    QCOMPARE(reloads, 0); // the file stayed in use; nothing to take up
}

void SqliteSettingsStoreTest::removedStoreIsCreatedAgain_data()
{
    QTest::addColumn<QString>("removal");
    QTest::newRow("file removed") << u"file"_s;
    QTest::newRow("folder removed") << u"folder"_s;
    QTest::newRow("folder removed, blocked for a while") << u"blocked"_s;
}

void SqliteSettingsStoreTest::removedStoreIsCreatedAgain()
{
    QFETCH(QString, removal);
    using namespace PersistedValues;
    const QString folder = QFileInfo(storePath()).path();
    SqliteSettingsStore store(storePath());
    QVERIFY(store.writeValue(permEntries, permEntryKey(1), u"kept"_s));
    QVERIFY(store.writeValue(entries, entryKey(0), u"current"_s));
    WAIT_UNTIL_STORED(store);

    if (removal == "file"_L1) {
        // Removes the database together with its WAL and shared-memory file.
        for (const char *suffix : {"", "-wal", "-shm"})
            QVERIFY(QFile::remove(storePath() + QLatin1StringView(suffix)));
    } else {
        QVERIFY(QDir(folder).removeRecursively());
    }
    if (removal == "blocked"_L1)
        QVERIFY(writeFile(folder, "in the way"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"was removed.*created again"_s));
    if (removal != "blocked"_L1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use again"_s));
    // Values are kept for this run whether or not the file can be created now.
    QVERIFY(store.writeValue(entries, entryKey(1), u"after the removal"_s));
    QCOMPARE(store.readValue(entries, entryKey(1), u"d"_s), u"after the removal"_s);
    QCOMPARE(store.readValue(permEntries, permEntryKey(1), u"d"_s), u"kept"_s);
    if (removal == "blocked"_L1) {
        QVERIFY(store.writeValue(entries, entryKey(2), u"while blocked"_s));
        // Removing the blocking file lets a later try create the folder.
        QVERIFY(QFile::remove(folder));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"is in use again"_s));
    }

    QTRY_COMPARE_WITH_TIMEOUT(storedValue(storePath(), "Entry1"), QByteArray("after the removal"),
                              20000);
    QCOMPARE(storedValue(storePath(), "PermEntry1"), QByteArray("kept"));
    // Values committed before the removal are written into the new file from the store's memory.
    QCOMPARE(storedValue(storePath(), "Entry0"), QByteArray("current"));
    if (removal == "blocked"_L1)
        QCOMPARE(storedValue(storePath(), "Entry2"), QByteArray("while blocked"));
    // The folder made again is owner-only.
    QCOMPARE(modeOf(folder), mode_t(0700));
    // Later writes go to the new file.
    QVERIFY(store.writeValue(entries, entryKey(3), u"later"_s));
    WAIT_UNTIL_STORED(store);
    QCOMPARE(storedValue(storePath(), "Entry3"), QByteArray("later"));
}

void SqliteSettingsStoreTest::laterWriteOfAKeyWins_data()
{
    // Steps "key=text" or "key=text,key=text" for a batch; a text "big:X" is
    // 3 MB starting with X, so that the writer is still busy with it when the
    // next step is handed over.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("large, then small") << QStringList{u"Entry0=big:A"_s, u"Entry0=small"_s};
    QTest::newRow("small, then large") << QStringList{u"Entry0=small"_s, u"Entry0=big:B"_s};
    QTest::newRow("two large") << QStringList{u"Entry0=big:A"_s, u"Entry0=big:B"_s};
    QTest::newRow("batch, then one of its keys")
        << QStringList{u"Entry1=big:A,Entry0=big:B"_s, u"Entry1=small"_s};
    QTest::newRow("one key, then a batch with it")
        << QStringList{u"Entry1=big:A"_s, u"Entry1=big:C,Entry0=small"_s};
    QTest::newRow("back to the first text")
        << QStringList{u"Entry0=big:A"_s, u"Entry0=big:B"_s, u"Entry0=big:A"_s};
    QTest::newRow("many keystrokes") << QStringList{
        u"Entry2=a"_s, u"Entry2=ab"_s, u"Entry2=big:K"_s, u"Entry2=abc"_s, u"Entry2=abcd"_s};
}

void SqliteSettingsStoreTest::laterWriteOfAKeyWins()
{
    QFETCH(QStringList, steps);
    using namespace PersistedValues;
    const auto textOf = [](const QString &spec) {
        // "big:X" gives three million characters starting with X; anything else is the text
        // itself.
        return spec.startsWith(u"big:"_s) ? largeText(3 * 1024 * 1024, spec.at(4)) : spec;
    };
    QHash<QString, QString> expected;
    {
        SqliteSettingsStore store(storePath());
        for (const QString &step : std::as_const(steps)) {
            SettingsStore::KeyTexts batch;
            for (const QString &write : step.split(u',')) {
                const QString key = write.section(u'=', 0, 0);
                const QString text = textOf(write.section(u'=', 1));
                batch.append({key, text});
                // expected keeps the last text of each key across all steps.
                expected.insert(key, text);
            }
            QVERIFY(store.writeValues(entries, batch));
        }
        WAIT_UNTIL_STORED(store);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(storedValue(storePath(), it.key().toLatin1().constData()),
                     it.value().toUtf8());
    }
    SqliteSettingsStore reopened(storePath());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened.readValue(entries, it.key(), u"d"_s), it.value());
    // No text of an earlier step lingers.
    RawDatabase db(storePath());
    // The text rows match the distinct final texts, so none of an earlier step is left.
    QCOMPARE(db.number("SELECT count(*) FROM texts"),
             qint64(QSet<QString>(expected.cbegin(), expected.cend()).size()));
}

// Shifts handed over faster than the writer stores them: whatever the file
// holds at any moment is the history after one whole shift.
void SqliteSettingsStoreTest::batchStaysWholeWhileTheWriterCatchesUp()
{
    using namespace PersistedValues;
    constexpr int shifts = 40;
    const auto textOf = [](int n) {
        // Text n starts with "#", n padded to four digits and "#", then 200 KiB of one letter;
        // textOf(7) starts with "#0007#".
        return u"#%1#"_s.arg(n, 4, 10, QChar(u'0')) + largeText(200 * 1024, QChar(u'a' + n % 26));
    };
    // Reads the four digits after "#": "#0007#..." gives 7.
    const auto numberOf = [](const QByteArray &text) { return text.mid(1, 4).toInt(); };
    SqliteSettingsStore store(storePath());
    RawDatabase observer(storePath());
    QList<int> seen;
    for (int n = 1; n <= shifts; ++n) {
        SettingsStore::KeyTexts shift;
        for (int slot = 5; slot >= 0; --slot) {
            // Slot s holds text n - s, so shift n puts n in Entry0, n - 1 in Entry1 and so on,
            // skipping numbers below 1.
            if (n - slot >= 1)
                shift.append({entryKey(slot), textOf(n - slot)});
        }
        QVERIFY(store.writeValues(entries, shift));
        // One statement: one snapshot of the file.
        const auto rows = observer.rows("SELECT \"key\", substr(value, 1, 6) FROM settings "
                                        "WHERE section = 'Entries' ORDER BY \"key\"");
        // Nothing committed yet.
        if (rows.isEmpty())
            continue;
        const int newest = numberOf(rows.first().at(1));
        // If the newest committed text is m, the file holds min(m, 6) entries counting down from
        // m: for m = 3, Entry0 to Entry2 hold 3, 2 and 1.
        QCOMPARE(rows.size(), qMin(newest, 6));
        for (int slot = 0; slot < rows.size(); ++slot)
            QCOMPARE(numberOf(rows.at(slot).at(1)), newest - slot);
        seen.append(newest);
    }
    WAIT_UNTIL_STORED(store);
    const auto rows = observer.rows("SELECT substr(value, 1, 6) FROM settings WHERE section = "
                                    "'Entries' ORDER BY \"key\"");
    QCOMPARE(rows.size(), 6);
    // After the last shift Entry0 holds 40 and Entry5 holds 35.
    for (int slot = 0; slot < 6; ++slot)
        QCOMPARE(numberOf(rows.at(slot).at(0)), shifts - slot);
    // What was seen on the way never went back.
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
}

void SqliteSettingsStoreTest::readsSeeWritesBeforeTheyAreCommitted_data()
{
    QTest::addColumn<QStringList>("keys"); // one batch
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("readBack"); // per key, after the batch
    const QString surrogate = u"a"_s + QChar(0xD800) + u"b"_s;
    QTest::newRow("one key") << QStringList{u"Entry0"_s} << QStringList{u"new"_s}
                             << QStringList{u"new"_s};
    QTest::newRow("a shift") << QStringList{u"Entry2"_s, u"Entry1"_s, u"Entry0"_s}
                             << QStringList{u"old 1"_s, u"old 0"_s, u"new"_s}
                             << QStringList{u"old 1"_s, u"old 0"_s, u"new"_s};
    // The later write wins, so both reads give "second".
    QTest::newRow("a key twice") << QStringList{u"Entry0"_s, u"Entry0"_s}
                                 << QStringList{u"first"_s, u"second"_s}
                                 << QStringList{u"second"_s, u"second"_s};
    // A null text reads back as empty, like the empty one.
    QTest::newRow("empty and null texts")
        << QStringList{u"Entry0"_s, u"Entry1"_s} << QStringList{u""_s, QString()}
        << QStringList{u""_s, u""_s};
    // Read back in this run as a restart reads it.
    QTest::newRow("unpaired surrogate")
        << QStringList{u"Entry0"_s} << QStringList{surrogate} << QStringList{u"a?b"_s};
}

void SqliteSettingsStoreTest::readsSeeWritesBeforeTheyAreCommitted()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, readBack);
    using namespace PersistedValues;
    SqliteSettingsStore store(storePath());
    for (int slot = 0; slot < 3; ++slot)
        QVERIFY(store.writeValue(entries, entryKey(slot), u"old %1"_s.arg(slot)));
    WAIT_UNTIL_STORED(store);

    // Another copy holds the write lock: nothing the store is handed can be committed.
    RawDatabase holder(storePath());
    QCOMPARE(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot store"_s));
    SettingsStore::KeyTexts batch;
    for (int i = 0; i < keys.size(); ++i)
        batch.append({keys.at(i), texts.at(i)});
    QVERIFY(store.writeValues(entries, batch));
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(store.readValue(entries, keys.at(i), u"d"_s), readBack.at(i));
    QTRY_VERIFY_WITH_TIMEOUT(store.backgroundTries() >= 1, 20000);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(store.readValue(entries, keys.at(i), u"d"_s), readBack.at(i));
    // Unstored values count distinct keys, so a key written twice counts once.
    QCOMPARE(store.unstoredValues(), int(QSet<QString>(keys.cbegin(), keys.cend()).size()));
    // The file still holds the old value.
    QCOMPARE(storedValue(storePath(), "Entry0"), QByteArray("old 0"));

    QCOMPARE(holder.exec("ROLLBACK"), SQLITE_OK);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"can be written again"_s));
    WAIT_UNTIL_STORED(store);
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(store.readValue(entries, keys.at(i), u"d"_s), readBack.at(i));
        // After the commit the file holds the read-back text too, the replaced surrogate included.
        QCOMPARE(storedValue(storePath(), keys.at(i).toLatin1().constData()),
                 readBack.at(i).toUtf8());
    }
}

void SqliteSettingsStoreTest::destructionStoresEverythingHandedOver_data()
{
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("size");
    // Five texts of four million characters, enough that the writer is still busy when the store
    // is destroyed.
    QTest::newRow("a few large texts") << 5 << 4 * 1024 * 1024;
    // Five hundred small batches in a row.
    QTest::newRow("many keystrokes") << 500 << 2000;
}

void SqliteSettingsStoreTest::destructionStoresEverythingHandedOver()
{
    QFETCH(int, writes);
    QFETCH(int, size);
    using namespace PersistedValues;
    QString last;
    {
        SqliteSettingsStore store(storePath());
        for (int i = 0; i < writes; ++i) {
            last = u"%1 "_s.arg(i) + largeText(size, QChar(u'a' + i % 26));
            QVERIFY(store.writeValues(
                permEntries, {{permEntryKey(1), last}, {permEntryKey(2), u"%1"_s.arg(i)}}));
        }
        // Some writes are still waiting when the scope ends.
        QVERIFY(store.unstoredValues() > 0);
        // Destroyed without an event loop: nothing reports back, the queue is written anyway.
    }
    // The last text of each key reached the file.
    QCOMPARE(storedValue(storePath(), "PermEntry1"), last.toUtf8());
    QCOMPARE(storedValue(storePath(), "PermEntry2"), QByteArray::number(writes - 1));
}

// Start-up reads each value and its field writes the very text straight back.
void SqliteSettingsStoreTest::restoredTextWrittenBackIsNotHandedOver()
{
    using namespace PersistedValues;
    // A text of about a million characters.
    const QString text = largeText(1024 * 1024, QChar(u'r'));
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(entries, entryKey(1), text));
    }
    SqliteSettingsStore store(storePath());
    RawDatabase observer(storePath());
    const qint64 version = observer.number("PRAGMA data_version");
    // The read string is kept as returned, so writing it back hands over the very string read.
    const auto restored = store.readValue(entries, entryKey(1), u"d"_s);
    QCOMPARE(restored, text);
    QVERIFY(store.writeValue(entries, entryKey(1), *restored));
    // Nothing is handed over for the text just read.
    QCOMPARE(store.unstoredValues(), 0);
    // An equal text that is not the one read, and a changed one, are handed over.
    QVERIFY(store.writeValue(entries, entryKey(1), QString(text.constData(), text.size())));
    // A copy with equal content is handed over, though it commits nothing.
    QCOMPARE(store.unstoredValues(), 1);
    WAIT_UNTIL_STORED(store);
    QCOMPARE(observer.number("PRAGMA data_version"), version);
    QVERIFY(store.writeValue(entries, entryKey(1), *restored + u'!'));
    QCOMPARE(store.unstoredValues(), 1);
    WAIT_UNTIL_STORED(store);
    QVERIFY(observer.number("PRAGMA data_version") != version);
    // Read again after the change, the first text is new to the file once more.
    QVERIFY(store.writeValue(entries, entryKey(1), *restored));
    QCOMPARE(store.unstoredValues(), 1);
    WAIT_UNTIL_STORED(store);
    QCOMPARE(storedValue(storePath(), "Entry1"), text.toUtf8());
}

void SqliteSettingsStoreTest::storeWithLargePagesIsRewrittenWhenSmall_data()
{
    QTest::addColumn<qsizetype>("textSize");
    QTest::addColumn<qint64>("pageSizeAfter");
    // A small store is rewritten to 2048-byte pages.
    QTest::newRow("small store") << qsizetype(1000) << qint64(2048);
    // Rewriting a large one would hold up start-up.
    QTest::newRow("large store") << qsizetype(3 * 1024 * 1024) << qint64(8192);
}

void SqliteSettingsStoreTest::storeWithLargePagesIsRewrittenWhenSmall()
{
    QFETCH(qsizetype, textSize);
    QFETCH(qint64, pageSizeAfter);
    using namespace PersistedValues;
    const QString text = largeText(textSize, QChar(u'p'));
    {
        SqliteSettingsStore store(storePath());
        QVERIFY(store.writeValue(permEntries, permEntryKey(1), text));
    }
    {
        // As an earlier version made it.
        RawDatabase db(storePath());
        // SQLite cannot change the page size of a WAL database, so the journal mode goes to DELETE
        // for the VACUUM and back to WAL afterwards.
        QCOMPARE(db.exec("PRAGMA journal_mode = DELETE; PRAGMA page_size = 8192; VACUUM; "
                         "PRAGMA journal_mode = WAL"),
                 SQLITE_OK);
        QCOMPARE(db.number("PRAGMA page_size"), 8192);
    }
    {
        SqliteSettingsStore store(storePath());
        QCOMPARE(store.openState(), SqliteSettingsStore::OpenState::Opened);
        QCOMPARE(store.readValue(permEntries, permEntryKey(1), u"d"_s), text);
    }
    RawDatabase db(storePath());
    // After the store has opened it, the page size is what the row expects, the file is still in
    // WAL mode and sound.
    QCOMPARE(db.number("PRAGMA page_size"), pageSizeAfter);
    QCOMPARE(db.rows("PRAGMA journal_mode").value(0).value(0), QByteArray("wal"));
    QCOMPARE(db.rows("PRAGMA integrity_check").value(0).value(0), QByteArray("ok"));
}
