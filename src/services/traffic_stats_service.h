#pragma once

#include "platform/traffic_stats.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace morvane {

class Clock;
class Logger;

// The reader of this operating system: the Windows tools on Windows, the kernel's counters elsewhere.
std::unique_ptr<TrafficStatsService> makeSystemTrafficStatsService(Clock& clock, Logger& logger);

// A per-second byte count as the speed text of the home screen ("0.5 KB/s", "12 KB/s", "1.0 MB/s").
QString formatBytesPerSecond(qint64 bytes);

} // namespace morvane
