/*
 * Lets a coroutine wait for a process to start or end, with an optional time limit. When the state
 * is not yet reached, await_suspend() ties the process's signals and the timer to finish(), which
 * resumes the waiter once. No outcome is stored: await_resume() reads the process state afresh, so
 * a time-out shows as a state not reached. The callbacks hold this object's address, so it must
 * not move while suspended.
 */
#include "platform/process_wait.h"

namespace morvane {

ProcessAwaiter::ProcessAwaiter(QProcess* process, Until until, Clock* clock,
                               std::optional<milliseconds> timeout)
    : m_process(process), m_until(until), m_clock(clock), m_timeout(timeout) {}

bool ProcessAwaiter::reached() const {
    if (!m_process)
        return m_until == Until::Ended;
    const QProcess::ProcessState state = m_process->state();
    // NotRunning counts as well: a failed start has to end the wait, and await_resume() then gives
    // false.
    if (m_until == Until::Started)
        return state != QProcess::Starting;
    return state == QProcess::NotRunning;
}

bool ProcessAwaiter::await_ready() const {
    return reached();
}

void ProcessAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    m_waiter = waiter;
    QProcess* process = m_process.data();
    if (m_until == Until::Started) {
        m_connections[0] = QObject::connect(process, &QProcess::started, [this] { finish(); });
        m_connections[1] = QObject::connect(process, &QProcess::errorOccurred, [this] {
            if (reached())
                finish();
        });
    } else {
        // After `finished`, not on the state change before it, so whoever watches the exit has
        // seen it before the waiter goes on.
        m_connections[0] = QObject::connect(process, &QProcess::finished, [this] { finish(); });
        // A process that fails to start never emits finished. Other errors can occur while it
        // still runs, hence the check.
        m_connections[1] = QObject::connect(process, &QProcess::errorOccurred, [this] {
            if (reached())
                finish();
        });
    }
    // The QPointer is already null by then, so a wait for the end gives true and a wait for the
    // start gives false.
    m_connections[2] = QObject::connect(process, &QObject::destroyed, [this] { finish(); });
    if (m_clock && m_timeout)
        m_timer = m_clock->singleShot(*m_timeout, [this] { finish(); });
}

bool ProcessAwaiter::await_resume() const {
    if (!m_process)
        return m_until == Until::Ended;
    const QProcess::ProcessState state = m_process->state();
    return m_until == Until::Started ? state == QProcess::Running : state == QProcess::NotRunning;
}

void ProcessAwaiter::finish() {
    // Several sources can fire for one wait, and resuming a coroutine twice is undefined
    // behaviour.
    if (m_done)
        return;
    m_done = true;
    // The waiter may destroy this awaiter as it resumes: let go of everything first.
    m_timer.reset();
    for (QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    const std::coroutine_handle<> waiter = m_waiter;
    waiter.resume();
}

} // namespace morvane
