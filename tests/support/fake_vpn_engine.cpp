/*
 * Plays a tunnel engine whose connects are recorded, claimed, delayed and then ended by script.
 */
#include "support/fake_vpn_engine.h"

#include <QPointer>

namespace morvane::test {

QCoro::Task<bool> FakeVpnEngine::connect(Json map, QString host, int port, QString protocol) {
    m_starts.append({std::move(map), std::move(host), port, std::move(protocol)});
    // A failed claim uses up no scripted outcome and leaves the running state as it was.
    if (!claim())
        co_return false;
    m_running = false; // every start replaces the earlier tunnel
    if (m_delay.count() > 0) {
        QPointer<FakeVpnEngine> self(this);
        co_await m_clock.sleep(m_delay);
        if (!self)
            co_return false;
    }
    // Taken after the wait, so outcomes scripted meanwhile apply to this connect.
    const bool ok = m_outcomes.isEmpty() ? true : m_outcomes.takeFirst();
    m_running = ok;
    if (!ok)
        m_lastError = m_failureReason;
    co_return ok;
}

QCoro::Task<> FakeVpnEngine::disconnect() {
    ++m_stops;
    m_running = false;
    if (m_stopDelay.count() > 0)
        co_await m_clock.sleep(m_stopDelay);
}

} // namespace morvane::test
