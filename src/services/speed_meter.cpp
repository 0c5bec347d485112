/*
 * Turns successive counter readings into speed texts. restart() sets the reading to measure from;
 * take() shows the growth since the kept reading and then keeps the new one, with
 * compareReadings() deciding whether the two can be compared.
 */
#include "services/speed_meter.h"

#include "services/traffic_stats_service.h"

namespace morvane {

void SpeedMeter::restart(const std::optional<TrafficStatsSnapshot>& reading) {
    m_last = reading;
    m_downloadText = m_uploadText = unknownText();
}

void SpeedMeter::take(const std::optional<TrafficStatsSnapshot>& reading) {
    if (!reading) {
        m_downloadText = m_uploadText = unknownText();
        return;
    }
    const TrafficComparison comparison = compareReadings(m_last ? std::optional(m_last->source) : std::nullopt,
                                                         m_last && m_last->tunnelAdapterAtZero, reading->source);
    std::optional<TrafficStatsSnapshot> previous;
    if (comparison == TrafficComparison::SameSource)
        previous = m_last;
    else if (comparison == TrafficComparison::FromAdapterZero)
        previous = TrafficStatsSnapshot{};
    // Kept even when the speeds stay unknown, so that after a change of source the next reading
    // has something to compare with.
    m_last = reading;
    if (!previous) {
        m_downloadText = m_uploadText = unknownText();
        return;
    }
    m_downloadText = formatBytesPerSecond(reading->rxBytes - previous->rxBytes);
    m_uploadText = formatBytesPerSecond(reading->txBytes - previous->txBytes);
}

} // namespace morvane
