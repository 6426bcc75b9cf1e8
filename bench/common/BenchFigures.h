#pragma once

#include "ProcessStats.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTest>
#include <QtGlobal>
#include <algorithm>

// What the benchmarks that measure the real program from outside share.
namespace BenchFigures {

// A positive whole number from the environment, or the fallback.
inline int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The nearest-rank percentile (p from 0 to 1); -1 without values.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto index = qsizetype(p * double(values.size() - 1) + 0.5);
    return values.at(std::clamp<qsizetype>(index, 0, values.size() - 1));
}

// The program's CPU share and wake-ups while the benchmark waits the seconds.
inline QString idleCost(qint64 pid, int seconds)
{
    const ProcessStats::Sample before = ProcessStats::sampleOf(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const ProcessStats::Sample after = ProcessStats::sampleOf(pid);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    return QStringLiteral("%1 % / %2 per s")
        .arg((after.cpuMs - before.cpuMs) / (elapsed * 10.0), 0, 'f', 3)
        .arg(double(after.contextSwitches - before.contextSwitches) / elapsed, 0, 'f', 1);
}

} // namespace BenchFigures
