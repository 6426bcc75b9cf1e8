#pragma once

#include <QList>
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

} // namespace BenchFigures
