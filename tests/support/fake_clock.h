#pragma once

#include "core/clock.h"

#include <map>

namespace morvane::test {

// Virtual time: nothing fires until the test advances the clock, then every timer that falls due
// runs in order of its due time, with the event loop given a turn after each so coroutines resume.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1767225600000); // 2026-01-01T00:00:00Z

    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<ClockTimer> singleShot(milliseconds delay, std::function<void()> callback) override;
    std::unique_ptr<ClockTimer> periodic(milliseconds period, std::function<void()> callback) override;

    // Moves time forward by `by`, running everything due on the way.
    void advance(milliseconds by);
    // Runs the next timer (moving time to it); false when none is pending.
    bool runNext();
    // Number of live timers, and the time until the next one.
    int pendingTimers() const;
    std::optional<milliseconds> nextDelay() const;
    // Gives the event loop turns (real time, bounded) until at least `count` timers are pending.
    bool waitForTimers(int count = 1, int realTimeoutMs = 5000) const;
    // Until `done` holds: moves time forward by `step` once per turn of the event loop, so that
    // what each step sets off (requests, their answers) has run before time moves on, however slow
    // the machine. False when `done` still fails after `realTimeoutMs` of real time.
    bool advanceUntil(const std::function<bool()>& done, milliseconds step, int realTimeoutMs = 30000);

private:
    struct Entry;
    void schedule(const std::shared_ptr<Entry>& entry);
    void purge();

    qint64 m_now;
    quint64 m_sequence = 0;
    std::multimap<std::pair<qint64, quint64>, std::shared_ptr<Entry>> m_queue;
};

} // namespace morvane::test
