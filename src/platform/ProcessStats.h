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

// The same figures of another process of this user, as a benchmark watches
// the program from outside.
struct Sample
{
    double cpuMs = -1;           // user and system, all threads
    qint64 contextSwitches = -1; // all threads
    qint64 residentKiB = -1;     // VmRSS
    qint64 proportionalKiB = -1; // Pss: shared pages split among their users
    qint64 bytesWrittenToStorage = -1;
};
Sample sampleOf(qint64 pid);

} // namespace ProcessStats
