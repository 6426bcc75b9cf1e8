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
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double cpuMs()
{
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0)
        return -1;
    return double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6;
}

qint64 contextSwitches()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray path = tasks.filePath(task + QStringLiteral("/status")).toLocal8Bit();
        const qint64 voluntary = field(path.constData(), "voluntary_ctxt_switches:");
        const qint64 involuntary = field(path.constData(), "nonvoluntary_ctxt_switches:");
        if (voluntary >= 0 && involuntary >= 0)
            total += voluntary + involuntary;
    }
    return total;
}

qint64 residentKiB()
{
    return field("/proc/self/status", "VmRSS:");
}

qint64 bytesWrittenToStorage()
{
    return field("/proc/self/io", "write_bytes:");
}

} // namespace ProcessStats
