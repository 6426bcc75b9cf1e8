#pragma once

#include <QtGlobal>

// Figures of this process from /proc, for start-up reports and benchmarks;
// -1 where they cannot be read.
namespace ProcessStats {

double msSinceProcessStart();
qint64 residentKiB();
qint64 bytesWrittenToStorage();
// User and system CPU time of all the process's threads.
double cpuMs();
// How often the process's threads were switched in and out, waiting or not:
// each switch is a wake-up.
qint64 contextSwitches();

} // namespace ProcessStats
