#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace morvane {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// A scheduled callback. Destroying the handle cancels it; that is safe from inside the callback.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// Every wait, timer and reading of "now" goes through a Clock, so tests run timers in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    [[nodiscard]] virtual std::unique_ptr<ClockTimer> singleShot(milliseconds delay,
                                                                 std::function<void()> callback) = 0;
    // Fires first one full period after it is started.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> periodic(milliseconds period,
                                                               std::function<void()> callback) = 0;

    class SleepAwaiter {
    public:
        SleepAwaiter(Clock& clock, milliseconds delay) : m_clock(clock), m_delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            m_timer = m_clock.singleShot(m_delay, [waiter] { waiter.resume(); });
        }
        void await_resume() noexcept {}

    private:
        Clock& m_clock;
        milliseconds m_delay;
        std::unique_ptr<ClockTimer> m_timer;
    };

    // co_await clock.sleep(500ms);
    SleepAwaiter sleep(milliseconds delay) { return SleepAwaiter(*this, delay); }
};

} // namespace morvane
