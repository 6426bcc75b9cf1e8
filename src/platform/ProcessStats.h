#pragma once

#include <QtGlobal>

// Figures of this process from /proc, for start-up reports and benchmarks;
// -1 where they cannot be read.
namespace ProcessStats {

double msSinceProcessStart();
qint64 residentKiB();
qint64 bytesWrittenToStorage();

} // namespace ProcessStats
