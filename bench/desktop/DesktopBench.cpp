// The real program on a virtual desktop (Xvfb, openbox, a tray), measured from
// outside as a user would feel it: how soon a copy is filed, what it costs
// while idle, how large texts go, what it writes, how fast it starts and how
// much memory it takes. Prints one table. Run by script/bench.
//
// QUILLET_BENCH_IDLE_SECONDS (default 60) sets the idle windows,
// QUILLET_BENCH_SAMPLES (default 50) the copies timed.
#include "BenchFigures.h"
#include "E2eSession.h"
#include "PersistedValues.h"
#include "ProcessStats.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

using BenchFigures::percentile;
using BenchFigures::setting;

class DesktopBench
{
public:
    bool run()
    {
        if (!m_session.isUp()) {
            std::fputs("bench_Desktop: the X session did not start\n", stderr);
            return false;
        }
        startUp();
        idleEmpty();
        copyToFiled();
        replacedSoon();
        idleWithForeignText();
        idleWithLargeForeignText();
        bytesPerFiledText();
        largeTexts();
        if (m_table.isEmpty())
            return false;
        m_table.print();
        return true;
    }

private:
    E2eSession m_session;
    BenchFigures::Table m_table;
    const int m_idleSeconds = setting("QUILLET_BENCH_IDLE_SECONDS", 60);
    const int m_samples = setting("QUILLET_BENCH_SAMPLES", 50);

    void add(const QString &figure, const QString &value) { m_table.add(figure, value); }
    qint64 pid() const { return m_session.quillet()->processId(); }

    bool freshStart()
    {
        m_session.killQuillet();
        if (!m_session.reset())
            return false;
        m_session.newProfile();
        return m_session.startQuillet();
    }
    // Started, with a text of its own on the clipboard: the first text after
    // start-up is filed but not written back, the second is.
    bool holdingClipboard()
    {
        return freshStart() && m_session.settleClipboard("first") &&
               m_session.settleClipboard("second") &&
               waitFor([&] { return m_session.quilletHoldsClipboard(); });
    }
    static bool waitFor(const std::function<bool()> &condition)
    {
        return BenchFigures::waitFor(condition, E2eSession::reactionMs);
    }
    // Copies the bytes with xclip and returns the ms until the program has
    // filed the text and taken the clipboard back with it; -1 when it does
    // not. A short text counts from the start of the copy, the copying
    // program's own start included, as the program may take it back before
    // the copy is seen to own it. A large one counts from when the copy owns
    // the clipboard, as xclip first reads all of it.
    double timeToFiled(const QByteArray &bytes, bool fromOwnership = false)
    {
        if (!waitFor([&] { return m_session.quilletHoldsClipboard(); }))
            return -1;
        QElapsedTimer filed;
        filed.start();
        QProcess *copy = m_session.copyWithXclip(bytes);
        if (fromOwnership)
            filed.start();
        // xclip ends once it has lost the clipboard.
        if (!waitFor([&] {
                return copy->state() == QProcess::NotRunning && m_session.quilletHoldsClipboard();
            }))
            return -1;
        return double(filed.nsecsElapsed()) / 1e6;
    }
    // CPU share and wake-ups of the program over the idle window.
    void idleCost(const QString &what)
    {
        add(QStringLiteral("idle %1 s, %2: CPU / wake-ups").arg(m_idleSeconds).arg(what),
            BenchFigures::idleCost(pid(), m_idleSeconds));
    }

    void startUp()
    {
        QList<double> times;
        for (int run = 0; run < 7; ++run) {
            m_session.killQuillet();
            if (!m_session.reset())
                return;
            m_session.newProfile();
            // Polled straight from the X server every millisecond: a tool
            // started for each look would take the CPU the program starts with.
            QElapsedTimer timer;
            timer.start();
            if (!m_session.launchQuillet())
                return;
            QDeadlineTimer deadline(E2eSession::reactionMs);
            while (!m_session.trayIconViewable()) {
                if (deadline.hasExpired())
                    return;
                QThread::usleep(1000);
            }
            times.append(double(timer.nsecsElapsed()) / 1e6);
            if (!m_session.waitUntilQuilletReady())
                return;
        }
        add(QStringLiteral("start → icon in the tray (7 runs): median / min"),
            QStringLiteral("%1 / %2 ms")
                .arg(percentile(times, 0.5), 0, 'f', 0)
                .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 0));
        QTest::qWait(2000);
        const ProcessStats::Sample memory = ProcessStats::sampleOf(pid());
        add(QStringLiteral("resident / proportional memory after start"),
            QStringLiteral("%1 / %2 MB")
                .arg(double(memory.residentKiB) / 1024.0, 0, 'f', 1)
                .arg(double(memory.proportionalKiB) / 1024.0, 0, 'f', 1));
    }

    void idleEmpty()
    {
        if (!freshStart())
            return;
        idleCost(QStringLiteral("empty clipboard"));
    }

    void copyToFiled()
    {
        if (!holdingClipboard())
            return;
        QList<double> times;
        int missed = 0;
        for (int i = 0; i < m_samples; ++i) {
            const double ms = timeToFiled("sample " + QByteArray::number(i) + " of the latency");
            if (ms < 0)
                ++missed;
            else
                times.append(ms);
        }
        add(QStringLiteral("copy → filed, %1 samples: p50 / p95").arg(m_samples),
            BenchFigures::latency(times, missed));
    }

    // A text replaced by another after 100–300 ms: was it filed before the
    // next one took its place?
    void replacedSoon()
    {
        if (!holdingClipboard())
            return;
        constexpr int trials = 20;
        int filed = 0, tried = 0;
        for (int i = 0; i < trials; ++i) {
            const int afterMs = 100 + i * 200 / (trials - 1);
            const QByteArray first = "replaced after " + QByteArray::number(afterMs) + " ms";
            const QByteArray second = "replacing " + QByteArray::number(i);
            if (!waitFor([&] { return m_session.quilletHoldsClipboard(); }))
                break;
            m_session.copyWithXclip(first);
            QTest::qWait(afterMs);
            if (!m_session.settleClipboard(second))
                break;
            ++tried;
            const auto entry1 =
                m_session.storedValue(PersistedValues::entries, PersistedValues::entryKey(1));
            if (entry1 == std::optional<QString>(QString::fromUtf8(first)))
                ++filed;
        }
        add(QStringLiteral("a text replaced by another after 100–300 ms: filed"),
            QStringLiteral("%1 of %2").arg(filed).arg(tried));
    }

    void idleWithLargeForeignText()
    {
        // The first text after start-up stays with its owner.
        QByteArray big;
        for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
            big += "line " + QByteArray::number(i) + " of a text held elsewhere\n";
        if (!freshStart() || !m_session.settleClipboard(big))
            return;
        QTest::qWait(1000);
        idleCost(QStringLiteral("a 10 MB text held by another program"));
    }

    void idleWithForeignText()
    {
        // The same text as the current entry changes nothing, so the other
        // program keeps the clipboard and the program only watches it.
        if (!freshStart() || !m_session.settleClipboard("held elsewhere"))
            return;
        QProcess *offer = m_session.offer(QStringLiteral("held elsewhere"), {});
        if (!waitFor([&] { return m_session.holdsClipboard(offer); }) ||
            !waitFor([&] { return m_session.timesAsked(offer, "TARGETS") > 0; }))
            return;
        QTest::qWait(1000);
        const int asked = m_session.timesAsked(offer, "TARGETS");
        idleCost(QStringLiteral("a short text held by another program"));
        add(QStringLiteral("idle, a short text held by another program: requests to it"),
            QStringLiteral("%1 per s")
                .arg(double(m_session.timesAsked(offer, "TARGETS") - asked) / double(m_idleSeconds),
                     0, 'f', 2));
    }

    void bytesPerFiledText()
    {
        if (!holdingClipboard())
            return;
        const QByteArray kilobyte(1024, 'k');
        const qint64 before = ProcessStats::sampleOf(pid()).bytesWrittenToStorage;
        constexpr int texts = 20;
        for (int i = 0; i < texts; ++i) {
            if (timeToFiled(QByteArray::number(i) + kilobyte) < 0)
                return;
        }
        QTest::qWait(1000);
        const qint64 after = ProcessStats::sampleOf(pid()).bytesWrittenToStorage;
        add(QStringLiteral("bytes written per filed 1 KB text"),
            QStringLiteral("%1 KB").arg(double(after - before) / 1024.0 / texts, 0, 'f', 1));
    }

    qint64 storeBytes()
    {
        qint64 total = 0;
        for (const char *suffix : {"", "-wal", "-shm", "-pending"})
            total += QFileInfo(m_session.storePath() + QLatin1String(suffix)).size();
        return total;
    }

    void largeTexts()
    {
        for (const int megabytes : {10, 50}) {
            if (!holdingClipboard())
                return;
            const QByteArray big = BenchFigures::largeText(megabytes * 1024 * 1024);
            const qint64 storeBefore = storeBytes();
            // Pings the tray icon's window from the copy until the text is
            // stored: the longest wait for an answer is the worst stall.
            const auto icon = m_session.trayIcon();
            if (!icon)
                return;
            QProcess ping;
            ping.setProcessEnvironment(m_session.environment());
            ping.start(QStringLiteral(PING_WINDOW_BINARY),
                       {icon->id, QString::number(megabytes * 200 + 3000)});
            const double ms = timeToFiled(big, true);
            ping.waitForFinished(megabytes * 200 + 20000);
            const QByteArray pinged = ping.readAllStandardOutput().trimmed();
            add(QStringLiteral("%1 MB text copied: filed after / worst stall").arg(megabytes),
                BenchFigures::filedAndStall(ms, pinged));
            add(QStringLiteral("disk after the %1 MB text (store, log and index)").arg(megabytes),
                QStringLiteral("+%1 MB").arg(double(storeBytes() - storeBefore) / 1048576.0, 0, 'f',
                                             1));
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    std::printf("Quillet on a virtual desktop (Xvfb, openbox, trayer); idle windows of %d s\n",
                setting("QUILLET_BENCH_IDLE_SECONDS", 60));
    DesktopBench bench;
    return bench.run() ? 0 : 1;
}
