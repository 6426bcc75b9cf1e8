/*
 * Reads figures of a process from /proc and the POSIX clocks, afresh on each call. Most come from
 * "name: value" lines through one helper, the rest from fixed fields of the stat line or from a
 * clock. Unreadable figures are -1; context switches sum only the threads that could be read.
 */
#include "ProcessStats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <ctime>
#include <unistd.h>

namespace {

// The number after "name:" in a /proc file of "name: value" lines.
qint64 field(const char *path, const QByteArray &name)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The first line starting with the name wins, and its value is the first word after it:
    // "VmRSS:   1234 kB" gives 1234. No such line or file gives -1.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

namespace ProcessStats {

double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which sits in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    // With the pid and name cut off, field 22 of the line, the start in clock ticks since boot,
    // sits at index 19.
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    // Ticks over CLK_TCK give seconds since boot, the base CLOCK_BOOTTIME counts from: a start at
    // 250 ticks with 100 a second is 2500 ms, so at 10000 ms now the result is 7500.
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double cpuMs()
{
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0)
        return -1;
    return double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6;
}

namespace {

qint64 contextSwitchesIn(const QString &process)
{
    qint64 total = 0;
    const QDir tasks(process + QStringLiteral("/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray path = tasks.filePath(task + QStringLiteral("/status")).toLocal8Bit();
        const qint64 voluntary = field(path.constData(), "voluntary_ctxt_switches:");
        const qint64 involuntary = field(path.constData(), "nonvoluntary_ctxt_switches:");
        // A thread that ends between listing and reading is left out rather than spoiling the sum.
        if (voluntary >= 0 && involuntary >= 0)
            total += voluntary + involuntary;
    }
    return total;
}

} // namespace

qint64 contextSwitches()
{
    return contextSwitchesIn(QStringLiteral("/proc/self"));
}

qint64 residentKiB()
{
    return field("/proc/self/status", "VmRSS:");
}

qint64 bytesWrittenToStorage()
{
    return field("/proc/self/io", "write_bytes:");
}

Sample sampleOf(qint64 pid)
{
    Sample sample;
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    const auto path = [&](const char *name) {
        return (process + QLatin1String(name)).toLocal8Bit();
    };
    QFile stat(process + QStringLiteral("/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the same cut, line fields 14 and 15 sit at 11 and 12.
        if (fields.size() > 12) // utime and stime, in clock ticks
            sample.cpuMs = (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 /
                           double(sysconf(_SC_CLK_TCK));
    }
    sample.contextSwitches = contextSwitchesIn(process);
    sample.residentKiB = field(path("/status").constData(), "VmRSS:");
    sample.proportionalKiB = field(path("/smaps_rollup").constData(), "Pss:");
    sample.bytesWrittenToStorage = field(path("/io").constData(), "write_bytes:");
    return sample;
}

} // namespace ProcessStats
