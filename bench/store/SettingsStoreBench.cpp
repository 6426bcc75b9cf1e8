#include "PersistedValues.h"
#include "SqliteSettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct IoCounters
{
    qint64 writeBytes = 0; // bytes this process sent towards the disk
    qint64 writeCalls = 0; // bytes handed to write()
};

IoCounters readIoCounters()
{
    IoCounters counters;
    QFile file(u"/proc/self/io"_s);
    if (!file.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("write_bytes: "))
            counters.writeBytes = line.mid(13).toLongLong();
        else if (line.startsWith("wchar: "))
            counters.writeCalls = line.mid(7).toLongLong();
    }
    return counters;
}

QString textOfSize(qsizetype size, int variant)
{
    const QString line = u"%1 Clipboard line with ünïcödé letters\n"_s.arg(variant);
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text.append(line);
    text.truncate(size);
    return text;
}

// Until the writer thread has committed everything it was handed.
void waitUntilStored(const SqliteSettingsStore &store)
{
    while (store.unstoredValues() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Prints what a benchmark's loop cost per operation, whatever number of passes
// QBENCHMARK chose: on the calling thread, and until the text is committed.
class Tally
{
public:
    Tally() : m_start(readIoCounters()) { m_timer.start(); }
    void startCall() { m_call.start(); }
    void endCall() { m_callNs += m_call.nsecsElapsed(); }
    void count() { ++m_operations; }
    void report(const char *what) const
    {
        const IoCounters end = readIoCounters();
        const double operations = qMax<qint64>(m_operations, 1);
        qInfo("%s: %.3f ms per operation on the calling thread, %.3f ms until committed, "
              "%.1f KiB written to disk, %.1f KiB passed to write(), over %lld operations",
              what, double(m_callNs) / 1e6 / operations,
              double(m_timer.nsecsElapsed()) / 1e6 / operations,
              double(end.writeBytes - m_start.writeBytes) / 1024.0 / operations,
              double(end.writeCalls - m_start.writeCalls) / 1024.0 / operations,
              static_cast<long long>(m_operations));
    }

private:
    IoCounters m_start;
    QElapsedTimer m_timer;
    QElapsedTimer m_call;
    qint64 m_callNs = 0;
    qint64 m_operations = 0;
};

} // namespace

class SettingsStoreBench : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writePerKeystroke_data();
    void writePerKeystroke();
    void historyShift_data();
    void historyShift();
    void shiftAfterStart_data();
    void shiftAfterStart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SqliteSettingsStore> m_store;
};

void SettingsStoreBench::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SqliteSettingsStore>(m_dir->path() + u"/settings.sqlite"_s);
    QCOMPARE(m_store->openState(), SqliteSettingsStore::OpenState::Opened);
}

void SettingsStoreBench::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void SettingsStoreBench::writePerKeystroke_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("1 KB") << qsizetype(1024);
    QTest::newRow("100 KB") << qsizetype(100 * 1024);
}

// Typing in a permanent text: every keystroke stores the whole text.
void SettingsStoreBench::writePerKeystroke()
{
    QFETCH(qsizetype, size);
    using namespace PersistedValues;
    QString text = textOfSize(size, 0);
    QVERIFY(m_store->writeValue(permEntries, permEntryKey(1), text));
    waitUntilStored(*m_store);

    qsizetype position = 0;
    Tally tally;
    QBENCHMARK
    {
        position = (position + 1) % text.size();
        text[position] = text.at(position) == u'x' ? u'y' : u'x';
        tally.startCall();
        if (!m_store->writeValue(permEntries, permEntryKey(1), text))
            QFAIL("write failed");
        tally.endCall();
        waitUntilStored(*m_store);
        tally.count();
    }
    tally.report(QTest::currentDataTag());
}

void SettingsStoreBench::historyShift_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("1 KB") << qsizetype(1024);
    QTest::newRow("10 MB") << qsizetype(10 * 1024 * 1024);
}

// Filing a new clipboard text: slots 5..1 take their newer neighbour's text, then
// slot 0 the new one, each stored as the history does it.
void SettingsStoreBench::historyShift()
{
    QFETCH(qsizetype, size);
    using namespace PersistedValues;
    // Seven texts in turn: the one shifted in is always the one dropped six shifts ago,
    // so it is new to the store, and making it costs nothing inside the loop.
    std::array<QString, 7> pool;
    for (int i = 0; i < int(pool.size()); ++i)
        pool[size_t(i)] = textOfSize(size, i);
    std::array<QString, 6> history;
    for (int slot = 5; slot >= 0; --slot) {
        history[size_t(slot)] = pool[size_t(5 - slot)];
        QVERIFY(m_store->writeValue(entries, entryKey(slot), history[size_t(slot)]));
    }
    waitUntilStored(*m_store);

    size_t next = 6;
    Tally tally;
    QBENCHMARK
    {
        tally.startCall();
        for (int slot = 5; slot >= 1; --slot) {
            history[size_t(slot)] = history[size_t(slot - 1)];
            if (!m_store->writeValue(entries, entryKey(slot), history[size_t(slot)]))
                QFAIL("write failed");
        }
        history[0] = pool[next];
        next = (next + 1) % pool.size();
        if (!m_store->writeValue(entries, entryKey(0), history[0]))
            QFAIL("write failed");
        tally.endCall();
        waitUntilStored(*m_store);
        tally.count();
    }
    tally.report(QTest::currentDataTag());
}

void SettingsStoreBench::shiftAfterStart_data()
{
    historyShift_data();
}

// The first text filed after a start, with a history of six texts of the
// size read back from the file: what is written (the log of unstored writes
// and the store), and how long until the shift is committed. One start per pass.
void SettingsStoreBench::shiftAfterStart()
{
    QFETCH(qsizetype, size);
    using namespace PersistedValues;
    constexpr int passes = 5;
    for (int pass = 0; pass < passes; ++pass) {
        const QString path = m_dir->path() + u"/start%1/settings.sqlite"_s.arg(pass);
        {
            SqliteSettingsStore earlier(path);
            for (int slot = 0; slot < 6; ++slot)
                QVERIFY(earlier.writeValue(entries, entryKey(slot), textOfSize(size, slot)));
        }
        const QString newText = textOfSize(size, 6);
        SqliteSettingsStore store(path);
        std::array<QString, 6> history;
        for (int slot = 0; slot < 6; ++slot)
            history[size_t(slot)] =
                store.readValue(entries, entryKey(slot), QString()).value_or(QString());
        SettingsStore::KeyTexts shift{{entryKey(0), newText}};
        for (int slot = 1; slot < 6; ++slot)
            shift.append({entryKey(slot), history[size_t(slot - 1)]});

        Tally tally;
        tally.startCall();
        QVERIFY(store.writeValues(entries, shift));
        tally.endCall();
        waitUntilStored(store);
        tally.count();
        tally.report(QTest::currentDataTag());
    }
}

QTEST_GUILESS_MAIN(SettingsStoreBench)
#include "SettingsStoreBench.moc"
