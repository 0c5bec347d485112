#pragma once

#include "core/clock.h"
#include "platform/traffic_stats.h"

#include <QObject>

namespace morvane::test {

// A traffic source the test scripts: every reading answers the counters set last (or none), after
// an optional delay in virtual time, and is counted.
class FakeTrafficStats final : public QObject, public TrafficStatsService {
    Q_OBJECT
public:
    explicit FakeTrafficStats(Clock& clock, QObject* parent = nullptr) : QObject(parent), m_clock(clock) {}

    void setSnapshot(std::optional<TrafficStatsSnapshot> snapshot) { m_snapshot = snapshot; }
    // Counters of the tunnel adapter, or of the whole machine.
    void setCounters(qint64 rx, qint64 tx) { m_snapshot = TrafficStatsSnapshot{rx, tx, -1, -1}; }
    void setMachineCounters(qint64 rx, qint64 tx, bool tunnelAdapterAtZero = false) {
        m_snapshot = TrafficStatsSnapshot{rx, tx, -1, -1, TrafficSource::WholeMachine, tunnelAdapterAtZero};
    }
    // Each reading takes this long; its value is the one set when it ends.
    void setDelay(milliseconds delay) { m_delay = delay; }
    // While held, readings wait until releaseWaiting(), which ends those waiting at that moment.
    void hold(bool held) { m_held = held; }
    void releaseWaiting() { emit released(); }

    // What the next reading answers.
    std::optional<TrafficStatsSnapshot> current() const { return m_snapshot; }
    int calls() const { return m_calls; }
    int inFlight() const { return m_inFlight; }

    QCoro::Task<std::optional<TrafficStatsSnapshot>> getSnapshot() override;

signals:
    void released();

private:
    Clock& m_clock;
    std::optional<TrafficStatsSnapshot> m_snapshot;
    milliseconds m_delay{0};
    bool m_held = false;
    int m_calls = 0;
    int m_inFlight = 0;
};

} // namespace morvane::test
