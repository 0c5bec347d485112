#pragma once

#include "core/clock.h"
#include "services/vpn_engine.h"

#include <QList>
#include <QObject>

namespace morvane::test {

// A tunnel engine the test scripts: each connect ends as scripted (after an optional wait in
// virtual time), and every start and stop is recorded.
class FakeVpnEngine final : public QObject, public VpnEngine {
    Q_OBJECT
public:
    struct Start {
        Json map;
        QString host;
        int port = 0;
        QString protocol;
    };

    explicit FakeVpnEngine(Clock& clock, QObject* parent = nullptr) : QObject(parent), m_clock(clock) {}

    // Outcomes of the next connects, in order; afterwards every connect succeeds.
    void script(QList<bool> outcomes) { m_outcomes = std::move(outcomes); }
    // The reason a failed connect leaves in engineLastError().
    void setFailureReason(QString reason) { m_failureReason = std::move(reason); }
    // Each connect takes this long before it ends.
    void setConnectDelay(milliseconds delay) { m_delay = delay; }
    // Each stop takes this long before it ends (the tunnel is down from its start).
    void setDisconnectDelay(milliseconds delay) { m_stopDelay = delay; }
    // The tunnel found running, or gone by itself.
    void setRunning(bool running) { m_running = running; }
    // The tunnel's process ends by itself, as a crash or a kill ends it.
    void exitByItself(int exitCode) {
        m_running = false;
        if (m_unexpectedExit)
            m_unexpectedExit(exitCode);
    }

    const QList<Start>& starts() const { return m_starts; }
    int stops() const { return m_stops; }
    int initializations() const { return m_initializations; }

    // Another client holds the tunnel: claims fail.
    void setHeldElsewhere(bool held) { m_heldElsewhere = held; }

    void initialize() override { ++m_initializations; }
    bool claim() override {
        m_lastError = m_heldElsewhere
                          ? QStringLiteral("Another Morvane VPN (process 4242) is using the tunnel. Disconnect it first.")
                          : QString();
        return !m_heldElsewhere;
    }
    QCoro::Task<bool> connect(Json map, QString host, int port, QString protocol) override;
    QCoro::Task<> disconnect() override;
    bool isRunning() const override { return m_running; }
    QString engineLastError() const override { return m_lastError; }
    void setUnexpectedExitHandler(std::function<void(int exitCode)> handler) override {
        m_unexpectedExit = std::move(handler);
    }

private:
    Clock& m_clock;
    QList<bool> m_outcomes;
    QString m_failureReason = QStringLiteral("sing-box exited immediately. Run the app as Administrator.");
    milliseconds m_delay{0};
    milliseconds m_stopDelay{0};
    bool m_running = false;
    bool m_heldElsewhere = false;
    QString m_lastError;
    QList<Start> m_starts;
    int m_stops = 0;
    int m_initializations = 0;
    std::function<void(int)> m_unexpectedExit;
};

} // namespace morvane::test
