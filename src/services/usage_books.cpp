/*
 * Turns raw counter readings into the bytes a session has used. The first reading becomes the
 * baseline and later ones count their distance from it, plus what was carried over from earlier
 * sources. With a baseline of 1000 received and 200 sent, a reading of 1500 and 300 counts 600
 * bytes.
 */
#include "services/usage_books.h"

#include <algorithm>

namespace morvane {

void UsageBooks::setBaseline(const std::optional<TrafficStatsSnapshot>& reading) {
    const auto field = [&reading](qint64 TrafficStatsSnapshot::*member) {
        return reading ? std::optional<qint64>((*reading).*member) : std::nullopt;
    };
    baselineRxBytes = field(&TrafficStatsSnapshot::rxBytes);
    baselineTxBytes = field(&TrafficStatsSnapshot::txBytes);
    baselineUidRxBytes = field(&TrafficStatsSnapshot::uidRxBytes);
    baselineUidTxBytes = field(&TrafficStatsSnapshot::uidTxBytes);
    baselineSource = reading ? std::optional<TrafficSource>(reading->source) : std::nullopt;
    lastReadingTunnelAtZero = reading && reading->tunnelAdapterAtZero;
    carriedRxBytes = carriedTxBytes = 0;
    countedRxBytes = countedTxBytes = 0;
}

UsageBooks::Count UsageBooks::count(const TrafficStatsSnapshot& reading) {
    Count count;
    if (!baselineRxBytes || !baselineTxBytes) {
        setBaseline(reading);
        lastReportedTotalBytes = 0;
        count.baseline = true;
        return count;
    }
    const TrafficComparison comparison = compareReadings(baselineSource, lastReadingTunnelAtZero, reading.source);
    if (comparison != TrafficComparison::SameSource) {
        count.sourceChanged = true;
        count.fromZero = comparison == TrafficComparison::FromAdapterZero;
        count.previousSource = baselineSource;
        // Saved first because setBaseline() clears both the carried and the counted bytes; they
        // are put back below.
        const qint64 carriedRx = countedRxBytes;
        const qint64 carriedTx = countedTxBytes;
        TrafficStatsSnapshot baseline = reading;
        // Only the device counters start from 0 here; the application's counters keep this reading
        // as their baseline.
        if (count.fromZero)
            baseline.rxBytes = baseline.txBytes = 0;
        setBaseline(baseline);
        carriedRxBytes = countedRxBytes = carriedRx;
        carriedTxBytes = countedTxBytes = carriedTx;
    }
    lastReadingTunnelAtZero = reading.tunnelAdapterAtZero;

    const auto atLeastZero = [](qint64 value) { return std::max<qint64>(0, value); };
    const qint64 rxDelta = atLeastZero(reading.rxBytes - *baselineRxBytes);
    const qint64 txDelta = atLeastZero(reading.txBytes - *baselineTxBytes);
    const qint64 uidRxDelta = baselineUidRxBytes ? atLeastZero(reading.uidRxBytes - *baselineUidRxBytes) : 0;
    const qint64 uidTxDelta = baselineUidTxBytes ? atLeastZero(reading.uidTxBytes - *baselineUidTxBytes) : 0;
    // The sums are compared and both directions then come from the winner, so received and sent
    // bytes are not mixed from two kinds of counter.
    count.fromUid = uidRxDelta + uidTxDelta > rxDelta + txDelta;
    count.bytesRx = carriedRxBytes + (count.fromUid ? uidRxDelta : rxDelta);
    count.bytesTx = carriedTxBytes + (count.fromUid ? uidTxDelta : txDelta);
    count.totalBytes = count.bytesRx + count.bytesTx;
    // The maximum is kept because a counter that went back lowers the current count, and a later
    // change of source should carry over the higher one.
    countedRxBytes = std::max(countedRxBytes, count.bytesRx);
    countedTxBytes = std::max(countedTxBytes, count.bytesTx);
    count.deltaBytes = count.totalBytes - lastReportedTotalBytes.value_or(0);
    return count;
}

} // namespace morvane
