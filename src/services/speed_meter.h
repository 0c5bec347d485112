#pragma once

#include "platform/traffic_stats.h"

#include <QString>
#include <optional>

namespace morvane {

// The live speeds: what the counters grew by between two readings a second apart, as text
// ("12 KB/s"), or "-- KB/s" while there is nothing to compare.
class SpeedMeter {
public:
    static QString unknownText() { return QStringLiteral("-- KB/s"); }

    // Starts over from `reading`, or from nothing: the speeds are unknown until the next reading.
    void restart(const std::optional<TrafficStatsSnapshot>& reading = std::nullopt);
    // A reading one second after the last one. Without a reading the speeds are unknown, and the
    // next reading compares with the last one there was.
    void take(const std::optional<TrafficStatsSnapshot>& reading);

    const QString& downloadText() const { return m_downloadText; }
    const QString& uploadText() const { return m_uploadText; }

private:
    std::optional<TrafficStatsSnapshot> m_last;
    QString m_downloadText = unknownText();
    QString m_uploadText = unknownText();
};

} // namespace morvane
