/*
 * Hands out connection attempts whose end is settled at creation: each takes the next outcome
 * scripted for its host and port, or the default, and ends on a timer of the given clock. Attempts
 * count their aborts in the connector's own counter, so the connector must outlive them.
 */
#include "support/fake_tcp_connector.h"

namespace morvane::test {

namespace {

QString key(const QString& host, quint16 port) {
    return host + QLatin1Char(':') + QString::number(port);
}

class ScriptedAttempt final : public TcpConnectAttempt {
public:
    ScriptedAttempt(Clock& clock, FakeTcpConnector::Outcome outcome, int& aborts) : m_aborts(aborts) {
        // A negative delay starts no timer, which leaves the attempt open until abort().
        if (outcome.delay.count() >= 0)
            m_timer =
                clock.singleShot(outcome.delay, [this, connects = outcome.connects] { finish(connects); });
    }
    void abort() override {
        // An attempt that already has a result is not counted as aborted.
        if (result())
            return;
        ++m_aborts;
        m_timer.reset();
        finish(false);
    }

private:
    int& m_aborts;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace

void FakeTcpConnector::script(const QString& host, quint16 port, QList<Outcome> outcomes) {
    m_scripts[key(host, port)] = std::move(outcomes);
}

std::unique_ptr<TcpConnectAttempt> FakeTcpConnector::connectTo(const QString& host, quint16 port) {
    m_requests.append({host, port});
    QList<Outcome>& queue = m_scripts[key(host, port)];
    const Outcome outcome = queue.isEmpty() ? m_default : queue.takeFirst();
    return std::make_unique<ScriptedAttempt>(m_clock, outcome, m_aborts);
}

} // namespace morvane::test
