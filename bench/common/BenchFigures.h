#pragma once

#include "ProcessStats.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <functional>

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

// Waits for the condition, looking every millisecond; false when the time runs out.
inline bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(1);
    }
    return true;
}

// p50 / p95 of the times, and how many never came.
inline QString latency(const QList<double> &times, int missed)
{
    return QStringLiteral("%1 / %2 ms%3")
        .arg(percentile(times, 0.5), 0, 'f', 0)
        .arg(percentile(times, 0.95), 0, 'f', 0)
        .arg(missed ? QStringLiteral(" (%1 never filed)").arg(missed) : QString());
}

// Lines of text up to the size, with a character outside ASCII in each.
inline QByteArray largeText(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes);
    for (int i = 0; text.size() < bytes; ++i)
        text += "line " + QByteArray::number(i) + " of a large text \xE2\x9C\x93\n";
    return text;
}

// A large text's filing time (ms, negative when never filed) and the worst
// stall that ping_window reported ("pings N worst MS").
inline QString filedAndStall(double ms, const QByteArray &pinged)
{
    return QStringLiteral("%1 / %2").arg(
        ms < 0 ? QStringLiteral("never") : QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 2),
        pinged.startsWith("pings ")
            ? QString::fromUtf8(pinged.split(' ').value(3)) + QStringLiteral(" ms")
            : QStringLiteral("not measured"));
}

// The rows as they are measured, then as one table.
class Table
{
public:
    void add(const QString &figure, const QString &value)
    {
        m_rows.append({figure, value});
        std::printf("  %s: %s\n", qPrintable(figure), qPrintable(value));
        std::fflush(stdout);
    }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void print() const
    {
        std::printf("\n| figure | value |\n|---|---|\n");
        for (const auto &[figure, value] : m_rows)
            std::printf("| %s | %s |\n", qPrintable(figure), qPrintable(value));
    }

private:
    QList<QPair<QString, QString>> m_rows;
};

} // namespace BenchFigures
