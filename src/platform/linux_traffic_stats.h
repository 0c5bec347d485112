#pragma once

#include "platform/traffic_stats.h"

#include <QString>

namespace morvane {

// Reads the kernel's counters: those of the tunnel adapter from sysfs, or, when it gives nothing
// useful (absent, or no traffic at all yet), the sum over every adapter but loopback from
// /proc/net/dev. Only small file reads, no process per reading.
class LinuxTrafficStatsService final : public TrafficStatsService {
public:
    static constexpr auto tunnelAdapter = "morvane0";

    // The roots are there for tests, which read fixture folders instead of the live system.
    explicit LinuxTrafficStatsService(QString sysClassNetRoot = QStringLiteral("/sys/class/net"),
                                      QString procRoot = QStringLiteral("/proc"));

    QCoro::Task<std::optional<TrafficStatsSnapshot>> getSnapshot() override;

    // The same reading, without the coroutine around it.
    std::optional<TrafficStatsSnapshot> read() const;

private:
    std::optional<TrafficStatsSnapshot> readTunnelAdapter() const;
    std::optional<TrafficStatsSnapshot> readAllAdapters() const;

    QString m_sysClassNetRoot;
    QString m_procRoot;
};

} // namespace morvane
