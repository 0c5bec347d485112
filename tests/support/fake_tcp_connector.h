#pragma once

#include "core/clock.h"
#include "platform/tcp_connector.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace morvane::test {

// A connector whose attempts end as the test scripted them, in virtual time.
class FakeTcpConnector final : public TcpConnector {
public:
    struct Outcome {
        milliseconds delay{0};
        bool connects = true;
        static Outcome connectAfter(milliseconds delay) { return {delay, true}; }
        static Outcome failAfter(milliseconds delay) { return {delay, false}; }
        // Never answers: only an abort ends it.
        static Outcome silent() { return {milliseconds(-1), false}; }
    };

    explicit FakeTcpConnector(Clock& clock) : m_clock(clock) {}

    // Outcomes of the next attempts to host:port, in order; afterwards the default one.
    void script(const QString& host, quint16 port, QList<Outcome> outcomes);
    void setDefault(Outcome outcome) { m_default = outcome; }

    // Every host and port asked for, in order, and how many attempts were aborted.
    const QList<QPair<QString, quint16>>& requests() const { return m_requests; }
    int aborts() const { return m_aborts; }
    // Forgets the hosts and ports asked for so far (a long run asks for millions).
    void clearRequests() { m_requests.clear(); }

    std::unique_ptr<TcpConnectAttempt> connectTo(const QString& host, quint16 port) override;

private:
    Clock& m_clock;
    QHash<QString, QList<Outcome>> m_scripts;
    Outcome m_default = Outcome::failAfter(milliseconds(0));
    QList<QPair<QString, quint16>> m_requests;
    int m_aborts = 0;
};

} // namespace morvane::test
