#pragma once

#include <QCoroTask>
#include <QtGlobal>
#include <optional>

namespace morvane {

// Which counters a reading comes from: the tunnel adapter's, or the sum over the whole machine's
// adapters (the fallback when the adapter gives nothing). Two readings compare only within one.
enum class TrafficSource { TunnelAdapter, WholeMachine };

// Received and sent byte counters at one moment; the per-application counters are -1 when the
// platform cannot tell them apart.
struct TrafficStatsSnapshot {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 uidRxBytes = -1;
    qint64 uidTxBytes = -1;
    TrafficSource source = TrafficSource::TunnelAdapter;
    // A whole-machine reading taken because the tunnel adapter, though there, had counted nothing
    // yet: at this moment the adapter's own counters stood at 0.
    bool tunnelAdapterAtZero = false;

    friend bool operator==(const TrafficStatsSnapshot&, const TrafficStatsSnapshot&) = default;
};

// How a reading relates to the one before it. Readings of one source compare; readings of two
// never do, except the tunnel adapter's first reading after a whole-machine one that found the
// adapter at 0: that one counts from 0.
enum class TrafficComparison { SameSource, FromAdapterZero, NotComparable };
inline TrafficComparison compareReadings(std::optional<TrafficSource> previousSource, bool previousTunnelAtZero,
                                         TrafficSource next) {
    if (previousSource == next)
        return TrafficComparison::SameSource;
    if (previousSource && next == TrafficSource::TunnelAdapter && previousTunnelAtZero)
        return TrafficComparison::FromAdapterZero;
    return TrafficComparison::NotComparable;
}

// Where the connection's byte counters come from. One instance per process.
class TrafficStatsService {
public:
    virtual ~TrafficStatsService() = default;

    // The current counters, or none when no reader could give them. Never fails.
    virtual QCoro::Task<std::optional<TrafficStatsSnapshot>> getSnapshot() = 0;
};

} // namespace morvane
