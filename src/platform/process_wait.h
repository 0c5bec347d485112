#pragma once

#include "core/clock.h"

#include <QPointer>
#include <QProcess>
#include <coroutine>
#include <memory>
#include <optional>

namespace morvane {

// Awaits a child process without blocking the event loop. The process may be deleted meanwhile;
// the waiter then resumes as if it had ended.
class ProcessAwaiter {
public:
    enum class Until { Started, Ended };

    // No time-out when `timeout` is empty.
    ProcessAwaiter(QProcess* process, Until until, Clock* clock, std::optional<milliseconds> timeout);
    ProcessAwaiter(const ProcessAwaiter&) = delete;
    ProcessAwaiter& operator=(const ProcessAwaiter&) = delete;
    ProcessAwaiter(ProcessAwaiter&&) = default;

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> waiter);
    // Started: the process runs. Ended: the process is no longer running.
    bool await_resume() const;

private:
    bool reached() const;
    void finish();

    QPointer<QProcess> m_process;
    Until m_until;
    Clock* m_clock;
    std::optional<milliseconds> m_timeout;
    std::coroutine_handle<> m_waiter;
    std::unique_ptr<ClockTimer> m_timer;
    QMetaObject::Connection m_connections[3];
    bool m_done = false;
};

// co_await processStarted(process): true when it runs, false when it failed to start.
inline ProcessAwaiter processStarted(QProcess* process) {
    return ProcessAwaiter(process, ProcessAwaiter::Until::Started, nullptr, std::nullopt);
}

// co_await processEnded(process, clock, 3s): true when it has ended within the time.
inline ProcessAwaiter processEnded(QProcess* process, Clock& clock, milliseconds timeout) {
    return ProcessAwaiter(process, ProcessAwaiter::Until::Ended, &clock, timeout);
}

} // namespace morvane
