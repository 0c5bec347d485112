/*
 * Keeps timers in a queue ordered by due time and runs their callbacks on the calling thread as
 * virtual time moves. Creating a timer queues a shared entry and returns a handle whose
 * destruction only flags that entry as cancelled. Advancing drops flagged entries at the front,
 * runs what is due, and lets the Qt event loop work between callbacks.
 */
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QTest>

namespace morvane::test {

struct FakeClock::Entry {
    qint64 due = 0;
    qint64 period = 0; // 0 for single-shot
    bool cancelled = false;
    std::function<void()> callback;
};

namespace {

class FakeTimer final : public ClockTimer {
public:
    explicit FakeTimer(std::weak_ptr<void> entry, bool* cancelled)
        : m_entry(std::move(entry)), m_cancelled(cancelled) {}
    // The queue owns the entry, so the raw flag pointer is valid only while the weak pointer is
    // alive; after a single shot has run, this does nothing.
    ~FakeTimer() override {
        if (!m_entry.expired())
            *m_cancelled = true;
    }

private:
    std::weak_ptr<void> m_entry;
    bool* m_cancelled;
};

} // namespace

FakeClock::FakeClock(qint64 startMs) : m_now(startMs) {}

void FakeClock::schedule(const std::shared_ptr<Entry>& entry) {
    // The sequence number makes timers with equal due times run in the order they were scheduled.
    m_queue.emplace(std::make_pair(entry->due, m_sequence++), entry);
}

std::unique_ptr<ClockTimer> FakeClock::singleShot(milliseconds delay, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_now + std::max<qint64>(0, delay.count());
    entry->callback = std::move(callback);
    schedule(entry);
    return std::make_unique<FakeTimer>(entry, &entry->cancelled);
}

std::unique_ptr<ClockTimer> FakeClock::periodic(milliseconds period, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    // A period of at least 1 ms makes due times move on, so advance() cannot loop forever at one
    // instant.
    entry->period = std::max<qint64>(1, period.count());
    entry->due = m_now + entry->period;
    entry->callback = std::move(callback);
    schedule(entry);
    return std::make_unique<FakeTimer>(entry, &entry->cancelled);
}

// Only the front matters to what runs next: a cancelled timer further back leaves when it comes to
// the front (or with the clock), so a queue of thousands is not walked once per timer.
void FakeClock::purge() {
    while (!m_queue.empty() && m_queue.begin()->second->cancelled)
        m_queue.erase(m_queue.begin());
}

bool FakeClock::runNext() {
    purge();
    if (m_queue.empty())
        return false;
    auto node = m_queue.extract(m_queue.begin());
    std::shared_ptr<Entry> entry = node.mapped();
    m_now = std::max(m_now, entry->due);
    // Requeued before the callback runs, so a callback that destroys its own handle also cancels
    // the next tick.
    if (entry->period > 0) {
        entry->due = m_now + entry->period;
        schedule(entry);
    }
    auto callback = entry->callback; // the callback may cancel its own timer
    callback();
    QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() deletions pending here, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void FakeClock::advance(milliseconds by) {
    const qint64 target = m_now + by.count();
    for (;;) {
        // Without this, a cancelled front entry due at 100 would pass a target of 500, and
        // runNext() would then run a live timer due at 900.
        purge();
        if (m_queue.empty() || m_queue.begin()->first.first > target)
            break;
        runNext();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

int FakeClock::pendingTimers() const {
    int n = 0;
    for (const auto& [key, entry] : m_queue)
        n += entry->cancelled ? 0 : 1;
    return n;
}

std::optional<milliseconds> FakeClock::nextDelay() const {
    for (const auto& [key, entry] : m_queue)
        if (!entry->cancelled)
            return milliseconds(key.first - m_now);
    return std::nullopt;
}

bool FakeClock::waitForTimers(int count, int realTimeoutMs) const {
    return QTest::qWaitFor([&] { return pendingTimers() >= count; }, realTimeoutMs);
}

bool FakeClock::advanceUntil(const std::function<bool()>& done, milliseconds step, int realTimeoutMs) {
    return QTest::qWaitFor(
        [&] {
            if (done())
                return true;
            advance(step);
            return false;
        },
        realTimeoutMs);
}

} // namespace morvane::test
