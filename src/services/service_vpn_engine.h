#pragma once

#include "services/health_probe.h"
#include "services/vpn_engine.h"

#include <QObject>

namespace morvane {

class Logger;
class ServiceClient;

// The tunnel as the privileged service runs it: the service starts and stops sing-box for this
// client; the health check is made here, by the user's own process, as every other request of
// the client is.
class ServiceVpnEngine final : public QObject, public VpnEngine {
    Q_OBJECT
public:
    // The service waits for sing-box's start before it answers.
    static constexpr milliseconds kConnectWait = 60s;

    ServiceVpnEngine(ServiceClient& service, Logger& logger, ApiClient& api, QStringList probeUrls,
                     QObject* parent = nullptr);

    void initialize() override;
    QCoro::Task<bool> connect(Json map, QString host, int port, QString protocol) override;
    QCoro::Task<> disconnect() override;
    bool isRunning() const override { return m_running; }
    QString engineLastError() const override { return m_lastError; }
    void setUnexpectedExitHandler(std::function<void(int exitCode)> handler) override {
        m_unexpectedExit = std::move(handler);
    }

private:
    bool fail(const QString& reason);
    void endedByItself(int exitCode);

    ServiceClient& m_service;
    Logger& m_logger;
    HealthProbe m_probe;
    bool m_running = false;
    QString m_lastError;
    std::function<void(int)> m_unexpectedExit;
};

} // namespace morvane
