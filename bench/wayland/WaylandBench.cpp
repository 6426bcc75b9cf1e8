// The real program on a headless Wayland session (sway, with data control),
// measured from outside the same way bench_Desktop measures it on X11: how
// soon a copy is filed and written back, what it costs while idle, how a
// 10 MB text goes. Prints one table. Run by script/bench.
//
// QUILLET_BENCH_IDLE_SECONDS (default 60) sets the idle windows,
// QUILLET_BENCH_SAMPLES (default 50) the copies timed.
#include "BenchFigures.h"
#include "ProcessStats.h"
#include "WaylandSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using BenchFigures::setting;

class WaylandBench
{
public:
    bool run()
    {
        if (!m_session.isUp()) {
            std::fputs("bench_Wayland: the Wayland session did not start\n", stderr);
            return false;
        }
        idleEmpty();
        copyToFiled();
        idleWithForeignText();
        largeText();
        if (m_table.isEmpty())
            return false;
        m_table.print();
        return true;
    }

private:
    WaylandSession m_session;
    BenchFigures::Table m_table;
    const int m_idleSeconds = setting("QUILLET_BENCH_IDLE_SECONDS", 60);
    const int m_samples = setting("QUILLET_BENCH_SAMPLES", 50);

    void add(const QString &figure, const QString &value) { m_table.add(figure, value); }
    qint64 pid() const { return m_session.quillet()->processId(); }

    static bool waitFor(const std::function<bool()> &condition)
    {
        return BenchFigures::waitFor(condition, WaylandSession::reactionMs);
    }
    // Started, with a text of its own on the selection: the first text after
    // start-up is filed but not written back, the second is.
    bool holdingSelection()
    {
        return m_session.startWithFirstTextFiled() && m_session.settleSelection("second");
    }
    // An offer of the bytes: the ms it held the selection until the program
    // had filed the text and taken the selection back with it; -1 when never.
    double timeToFiled(const QStringList &typeValues)
    {
        QProcess *offer = m_session.offer(typeValues);
        std::optional<double> held;
        if (!waitFor([&] { return (held = m_session.heldForMs(offer)).has_value(); }))
            return -1;
        return *held;
    }
    void idleCost(const QString &what)
    {
        add(QStringLiteral("idle %1 s, %2: CPU / wake-ups").arg(m_idleSeconds).arg(what),
            BenchFigures::idleCost(pid(), m_idleSeconds));
    }

    void idleEmpty()
    {
        if (!m_session.reset())
            return;
        m_session.newProfile();
        if (!m_session.startQuillet())
            return;
        QTest::qWait(2000);
        idleCost(QStringLiteral("empty selection"));
    }

    void copyToFiled()
    {
        if (!holdingSelection())
            return;
        QList<double> times;
        int missed = 0;
        for (int i = 0; i < m_samples; ++i) {
            const double ms = timeToFiled({QStringLiteral("text/plain;charset=utf-8=sample %1 of "
                                                          "the latency")
                                               .arg(i)});
            if (ms < 0)
                ++missed;
            else
                times.append(ms);
        }
        add(QStringLiteral("copy → filed and written back, %1 samples: p50 / p95").arg(m_samples),
            BenchFigures::latency(times, missed));
    }

    void idleWithForeignText()
    {
        // The same text as the current entry changes nothing, so the other
        // program keeps the selection and the program only watches it.
        if (!m_session.startWithFirstTextFiled() || !m_session.settleSelection("held elsewhere"))
            return;
        QProcess *offer =
            m_session.offer({QStringLiteral("text/plain;charset=utf-8=held elsewhere")});
        if (!waitFor([&] { return !m_session.askedTypes(offer).isEmpty(); }))
            return;
        QTest::qWait(1000);
        const qsizetype asked = m_session.askedTypes(offer).size();
        idleCost(QStringLiteral("a short text held by another program"));
        add(QStringLiteral("idle, a short text held by another program: requests to it"),
            QStringLiteral("%1 per s")
                .arg(double(m_session.askedTypes(offer).size() - asked) / double(m_idleSeconds), 0,
                     'f', 2));
    }

    void largeText()
    {
        if (!holdingSelection())
            return;
        QTemporaryFile file;
        if (!file.open())
            return;
        file.write(BenchFigures::largeText(10 * 1024 * 1024));
        file.flush();
        // Pings the program's main window on XWayland while the text comes:
        // the longest wait for an answer is the worst stall of its event loop.
        const QString window = m_session.mainWindowId();
        QProcess ping;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_session.x11Display());
        ping.setProcessEnvironment(env);
        if (!window.isEmpty()) {
            const QStringList command =
                ::geteuid() == 0
                    ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                  QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")}
                    : QStringList{};
            const QStringList args = command + QStringList{QStringLiteral(PING_WINDOW_BINARY),
                                                           window, QStringLiteral("5000")};
            ping.start(args.first(), args.mid(1));
            ping.waitForStarted(5000);
        }
        const double ms =
            timeToFiled({QStringLiteral("text/plain;charset=utf-8=@") + file.fileName()});
        ping.waitForFinished(30000);
        const QByteArray pinged = ping.readAllStandardOutput().trimmed();
        add(QStringLiteral("10 MB text copied: filed after / worst stall"),
            BenchFigures::filedAndStall(ms, pinged));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("Quillet on a headless Wayland session (sway, XWayland); idle windows of %d s\n",
                setting("QUILLET_BENCH_IDLE_SECONDS", 60));
    WaylandBench bench;
    return bench.run() ? 0 : 1;
}
