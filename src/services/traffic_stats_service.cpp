/*
 * Picks the traffic reader of the platform at build time and turns byte counts into speed text.
 */
#include "services/traffic_stats_service.h"

#include "platform/linux_traffic_stats.h"
#include "platform/windows_traffic_stats.h"

#include <algorithm>
#include <cmath>

namespace morvane {

std::unique_ptr<TrafficStatsService> makeSystemTrafficStatsService(Clock& clock, Logger& logger) {
#ifdef Q_OS_WIN
    return std::make_unique<WindowsTrafficStatsService>(clock, logger);
#else
    Q_UNUSED(clock);
    Q_UNUSED(logger);
    return std::make_unique<LinuxTrafficStatsService>();
#endif
}

namespace {

// Halves round away from zero, so 10.5 KB/s shows as 11 whatever the float formatter prefers.
QString fixed(double value, int decimals) {
    // With one decimal, 1.25 is scaled to 12.5, rounded to 13 and shown as 1.3.
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

} // namespace

QString formatBytesPerSecond(qint64 bytes) {
    // A negative count, as after a counter reset, shows as 0.0 KB/s. 1536 bytes give 1.5 KB/s,
    // 12288 give 12 KB/s and 1572864 give 1.5 MB/s.
    const double kilobytes = double(std::max<qint64>(0, bytes)) / 1024.0;
    if (kilobytes >= 1024.0)
        return fixed(kilobytes / 1024.0, 1) + QStringLiteral(" MB/s");
    if (kilobytes >= 10.0)
        return fixed(kilobytes, 0) + QStringLiteral(" KB/s");
    return fixed(kilobytes, 1) + QStringLiteral(" KB/s");
}

} // namespace morvane
