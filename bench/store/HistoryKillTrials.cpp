// Kills a program that files large texts into the history at random moments
// and checks that every stored history is one a whole poll left behind (the
// history before a poll or the one after it, never a mix), and that every text
// filed more than 100 ms before the kill survives it.
//
//   bench_HistoryKillTrials [--trials N] [--size CHARS] [--large-every N]
//                           [--max-delay MS] [--interval MS] [--dir FOLDER]
//
// With --large-every N, only every Nth text has the size; the others are short,
// as when a large text is copied among everyday ones.
//
// The child (the same program with --child) runs the real SqliteSettingsStore
// and ClipboardHistory with a clipboard of its own, restores the history as
// start-up does, then files text n+1, n+2, ..., one per interval (a poll's
// worth), and tells the parent when each poll has filed its text.

#include "ClipboardHistory.h"
#include "PersistedValues.h"
#include "SqliteSettingsStore.h"
#include "SystemClipboard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int headerLength = 10;
// A text filed longer ago than this before a kill must survive it.
constexpr qint64 durableAfterNs = 100'000'000;

// The monotonic clock, which the parent and the child share.
qint64 nowNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Text n: a header naming n, then filler up to the size.
QString textOf(qint64 n, qsizetype size)
{
    QString text = u"#%1#"_s.arg(n, headerLength - 2, 10, QChar(u'0'));
    const QString filler = u"Filed text %1 – ünïcödé filler line\n"_s.arg(n);
    text.reserve(size);
    while (text.size() < size)
        text.append(filler);
    text.truncate(size);
    return text;
}

// How long text n is.
struct Sizes
{
    qsizetype large = 0;
    int largeEvery = 1;
    qsizetype of(qint64 n) const { return largeEvery <= 1 || n % largeEvery == 0 ? large : 100; }
};

qint64 numberOf(const QString &text)
{
    if (text.size() < headerLength || !text.startsWith(u'#'))
        return 0;
    return text.mid(1, headerLength - 2).toLongLong();
}

class OwnClipboard : public SystemClipboard
{
public:
    ClipboardRead readText() override { return ClipboardRead::ofText(text); }
    bool clear() override
    {
        text.clear();
        return true;
    }
    bool writeText(const QString &t) override
    {
        text = t;
        return true;
    }
    bool hasNoOwner() override { return false; }

    QString text;
};

int runChild(const QString &path, const Sizes &sizes, int intervalMs)
{
    using namespace PersistedValues;
    SqliteSettingsStore store(path);
    OwnClipboard clipboard;
    ClipboardHistory history(store, clipboard);
    history.suspendPoll();
    for (int k = 1; k < ClipboardHistory::slotCount; ++k)
        history.setSlot(k, store.readValue(entries, entryKey(k), QString()).value_or(QString()));
    history.setRestartMarker();
    const QString current = store.readValue(entries, entryKey(0), QString()).value_or(QString());
    history.setSlot(0, current);
    clipboard.text = current;
    qint64 n = numberOf(current);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Filed: the poll that took the text has returned.
    QTimer poll;
    poll.setInterval(intervalMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++n;
        clipboard.text = textOf(n, sizes.of(n));
        history.poll();
        std::printf("filed %lld %lld\n", static_cast<long long>(n),
                    static_cast<long long>(nowNs()));
        std::fflush(stdout);
    });
    poll.start();
    return QCoreApplication::exec();
}

// The newest text the child filed at or before the given moment; 0 for none.
qint64 lastFiledBefore(const QByteArray &childOutput, qint64 momentNs)
{
    qint64 last = 0;
    for (const QByteArray &line : childOutput.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields.at(0) == "filed" && fields.at(2).toLongLong() <= momentNs)
            last = qMax(last, fields.at(1).toLongLong());
    }
    return last;
}

struct StoredHistory
{
    std::array<qint64, ClipboardHistory::slotCount> numbers{}; // 0 for an empty slot
    bool bodiesWhole = true;
    bool readable = false;
};

// What the next start finds: the store as the program opens it, with the
// writes a killed run logged but did not commit handed over again.
StoredHistory readStored(const QString &path, const Sizes &sizes)
{
    using namespace PersistedValues;
    StoredHistory stored;
    SqliteSettingsStore store(path);
    if (store.openState() != SqliteSettingsStore::OpenState::Opened)
        return stored;
    stored.readable = true;
    for (int slot = 0; slot < ClipboardHistory::slotCount; ++slot) {
        const QString text =
            store.readValue(entries, entryKey(slot), QString()).value_or(QString());
        stored.numbers[size_t(slot)] = numberOf(text);
        if (!text.isEmpty() && text.size() < sizes.of(numberOf(text)))
            stored.bodiesWhole = false;
    }
    return stored;
}

// Filing texts 1..n from an empty store leaves n, n-1, ... in slots 0, 1, ...
bool isWhole(const StoredHistory &stored)
{
    const qint64 n = stored.numbers[0];
    for (int k = 0; k < ClipboardHistory::slotCount; ++k) {
        if (stored.numbers[k] != (n - k >= 1 ? n - k : 0))
            return false;
    }
    return stored.bodiesWhole;
}

QString describe(const StoredHistory &stored)
{
    QStringList parts;
    for (qint64 n : stored.numbers)
        parts.append(QString::number(n));
    return parts.join(u' ');
}

void removeStore(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal", "-pending"})
        QFile::remove(path + QLatin1StringView(suffix));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption childOption(u"child"_s, u"Run as the killed child."_s, u"path"_s);
    const QCommandLineOption trialsOption(u"trials"_s, u"Number of kills."_s, u"n"_s, u"200"_s);
    const QCommandLineOption sizeOption(u"size"_s, u"Characters per text."_s, u"n"_s,
                                        QString::number(5 * 1024 * 1024));
    const QCommandLineOption delayOption(u"max-delay"_s, u"Longest wait before a kill."_s, u"ms"_s,
                                         u"1500"_s);
    const QCommandLineOption intervalOption(u"interval"_s, u"Time between two filed texts."_s,
                                            u"ms"_s, u"250"_s);
    const QCommandLineOption everyOption(u"large-every"_s, u"Only every nth text is large."_s,
                                         u"n"_s, u"1"_s);
    const QCommandLineOption dirOption(u"dir"_s, u"Folder for the store."_s, u"folder"_s);
    parser.addOptions({childOption, trialsOption, sizeOption, everyOption, delayOption,
                       intervalOption, dirOption});
    parser.process(app);
    const qsizetype size = parser.value(sizeOption).toLongLong();
    const Sizes sizes{size, parser.value(everyOption).toInt()};
    if (parser.isSet(childOption))
        return runChild(parser.value(childOption), sizes, parser.value(intervalOption).toInt());

    QTemporaryDir temporary;
    const QString folder = parser.isSet(dirOption) ? parser.value(dirOption) : temporary.path();
    QDir().mkpath(folder);
    const QString path = folder + u"/settings.sqlite"_s;
    removeStore(path);
    const int trials = parser.value(trialsOption).toInt();
    const int maxDelay = parser.value(delayOption).toInt();

    int torn = 0;
    int unreadable = 0;
    int lost = 0;
    qint64 filed = 0;
    qint64 previous = 0;
    QElapsedTimer clock;
    clock.start();
    for (int trial = 1; trial <= trials; ++trial) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--child"_s, path, u"--size"_s, QString::number(size), u"--large-every"_s,
                     QString::number(sizes.largeEvery), u"--interval"_s,
                     parser.value(intervalOption)});
        if (!child.waitForStarted() || !child.waitForReadyRead(60000)) {
            std::fprintf(stderr, "trial %d: the child did not start\n", trial);
            return 2;
        }
        QThread::msleep(QRandomGenerator::global()->bounded(maxDelay + 1));
        const qint64 killedAt = nowNs();
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(-1);
        const qint64 mustSurvive =
            lastFiledBefore(child.readAllStandardOutput(), killedAt - durableAfterNs);

        const StoredHistory stored = readStored(path, sizes);
        if (!stored.readable) {
            ++unreadable;
            std::fprintf(stderr, "trial %d: the store cannot be read\n", trial);
            removeStore(path);
            previous = 0;
            continue;
        }
        if (!isWhole(stored)) {
            ++torn;
            std::fprintf(stderr, "trial %d: torn history %s\n", trial,
                         qPrintable(describe(stored)));
            removeStore(path);
            previous = 0;
            continue;
        }
        if (stored.numbers[0] < mustSurvive) {
            ++lost;
            std::fprintf(stderr,
                         "trial %d: text %lld was filed more than 100 ms before the kill, "
                         "but the store holds only up to %lld\n",
                         trial, static_cast<long long>(mustSurvive),
                         static_cast<long long>(stored.numbers[0]));
        }
        filed += stored.numbers[0] - previous;
        previous = stored.numbers[0];
    }
    std::printf("%d kill trials, one text in %d of %lld characters, a text every %d ms: %d torn "
                "histories, %d unreadable stores, %d texts lost that were filed more than 100 ms "
                "before the kill, %lld texts filed, %.1f s\n",
                trials, sizes.largeEvery, qint64(size), parser.value(intervalOption).toInt(), torn,
                unreadable, lost, filed, double(clock.elapsed()) / 1000);
    return torn == 0 && unreadable == 0 && lost == 0 ? 0 : 1;
}
