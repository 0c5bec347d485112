/*
 * Answers a reading with the counters set at the moment it ends, after waiting for a release, a
 * delay, or both in turn. After each wait a guard checks that the object still exists.
 */
#include "support/fake_traffic_stats.h"

#include <QCoroSignal>
#include <QPointer>

namespace morvane::test {

QCoro::Task<std::optional<TrafficStatsSnapshot>> FakeTrafficStats::getSnapshot() {
    ++m_calls;
    if (m_held) {
        QPointer<FakeTrafficStats> self(this);
        ++m_inFlight;
        co_await qCoro(this, &FakeTrafficStats::released);
        if (!self)
            co_return std::nullopt;
        --m_inFlight;
    }
    if (m_delay.count() > 0) {
        QPointer<FakeTrafficStats> self(this);
        ++m_inFlight;
        co_await m_clock.sleep(m_delay);
        if (!self)
            co_return std::nullopt;
        --m_inFlight;
    }
    co_return m_snapshot;
}

} // namespace morvane::test
