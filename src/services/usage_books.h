#pragma once

#include "platform/traffic_stats.h"

#include <QtGlobal>
#include <optional>

namespace morvane {

// What a session's usage reports have counted and sent: the arithmetic of the reports, apart from
// their sending. Each session has books of its own.
struct UsageBooks {
    quint64 sessionEpoch = 0;
    std::optional<qint64> sessionId;
    std::optional<qint64> serverId;
    // Set when the session is given up without an end: its reports stop where they are.
    bool forgotten = false;
    std::optional<qint64> baselineRxBytes;
    std::optional<qint64> baselineTxBytes;
    std::optional<qint64> baselineUidRxBytes;
    std::optional<qint64> baselineUidTxBytes;
    // The source of the baseline: deltas are only taken between readings of one source. When it
    // changes, what was counted so far is carried over and the new source's first reading becomes
    // the baseline; the interval in between counts nothing.
    std::optional<TrafficSource> baselineSource;
    qint64 carriedRxBytes = 0;
    qint64 carriedTxBytes = 0;
    // The most the session's readings have counted so far.
    qint64 countedRxBytes = 0;
    qint64 countedTxBytes = 0;
    // The last reading was a whole-machine one taken while the tunnel adapter stood at 0: a first
    // reading of the adapter then counts from 0, and no interval is lost.
    bool lastReadingTunnelAtZero = false;
    std::optional<qint64> lastReportedTotalBytes;
    qint64 lastHeartbeatSecond = 0;
    bool heartbeatInFlight = false;
    // Reports rejected in a row since the last accepted one, and when the next try is due.
    int usageRejections = 0;
    qint64 nextUsageTrySecond = 0;

    // What one reading adds to the books.
    struct Count {
        // The first reading: it became the baseline and counts nothing yet.
        bool baseline = false;
        // The reading's source differs from the baseline's: what was counted is carried over, and
        // the reading becomes the new baseline (counting from the adapter's 0 when `fromZero`).
        bool sourceChanged = false;
        bool fromZero = false;
        std::optional<TrafficSource> previousSource;
        // The per-application counters counted more than the device's, so they were taken.
        bool fromUid = false;
        qint64 bytesRx = 0;
        qint64 bytesTx = 0;
        qint64 totalBytes = 0;
        // What has not been reported (accepted) yet.
        qint64 deltaBytes = 0;
    };
    // Counts `reading` into the books. A counter that went back counts 0 for its part; the session
    // counts the larger of the device's and the application's own counters.
    Count count(const TrafficStatsSnapshot& reading);

    // Counting starts over from `reading` (from nothing when there is none).
    void setBaseline(const std::optional<TrafficStatsSnapshot>& reading);
};

} // namespace morvane
