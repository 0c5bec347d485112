#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "services/health_probe.h"
#include "services/singbox_output.h"
#include "services/vpn_engine.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QProcess;

namespace morvane {

class ApiClient;
class Logger;
class SingboxPlatform;

// Brings the tunnel up and down by running sing-box: writes the configuration of one endpoint,
// starts sing-box on it, waits, checks that the internet answers, and stops it again. At most one
// sing-box process belongs to the client at a time.
class VpnEngineService : public QObject, public VpnEngine {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr milliseconds kStartWait = 3s;
    static constexpr milliseconds kProbeTimeout = HealthProbe::kTimeout;
    static constexpr milliseconds kStopWait = 3s;

    // probeUrls: the health-probe URLs, tried in order (AppConfig::healthProbeUrls).
    VpnEngineService(Logger& logger, Clock& clock, ApiClient& api, SingboxPlatform& platform,
                     QStringList probeUrls, QObject* parent = nullptr);
    // Without a health check of its own: a connect succeeds once sing-box has run through the
    // start wait, and whoever asked probes the tunnel (the privileged service, whose clients probe).
    VpnEngineService(Logger& logger, Clock& clock, SingboxPlatform& platform, QObject* parent = nullptr);
    ~VpnEngineService() override;

    // The engine's tolerant boolean: booleans as they are, numbers when not 0, anything else by
    // its lower-cased text being "true", "1" or "yes"; none is false.
    static bool toBool(const Json& value);

    void initialize() override;

    // The configuration map of one attempt: "host" filled in when the map has none, "port" set.
    static Json attemptMap(Json map, const QString& host, int port);
    // The sing-box document for an attempt, or none when the protocol has no generated form.
    static std::optional<QString> configurationText(const Json& attempt, const QString& protocol,
                                                    Logger& logger);

    // True when sing-box runs and the health check passed; otherwise false with the reason in
    // engineLastError(). `map` is the endpoint's configuration map.
    QCoro::Task<bool> connect(Json map, QString host, int port, QString protocol) override;
    // Stops the process and ends stray sing-box processes. Never fails.
    QCoro::Task<> disconnect() override;

    bool isRunning() const override { return !m_process.isNull(); }
    QString engineLastError() const override { return m_lastError; }
    void setUnexpectedExitHandler(std::function<void(int exitCode)> handler) override {
        m_unexpectedExit = std::move(handler);
    }
    // Path of the configuration file written for the running process; empty when none.
    QString engineConfigPath() const { return m_configPath.value_or(QString()); }

signals:
    void runningChanged();

private:
    QCoro::Task<bool> connectAttempt(Json map, QString host, int port, QString protocol);
    QCoro::Task<bool> startSingBox(QString configText, QString protocol, QString host, int port);
    std::optional<QString> findSingBoxExecutable();
    QCoro::Task<> stopSingBox(bool killAll = false);
    QCoro::Task<bool> hasInternetThroughVpn();

    // What one started process printed and how it ended.
    struct ProcessRun {
        SingboxOutput output;
        bool ended = false;
        int exitCode = 0;
        bool crashed = false;
    };

    void writeConfigFile(const QString& text);
    QProcess* launch(const QString& executable, const std::shared_ptr<ProcessRun>& run);
    void setProcess(QProcess* process);
    bool fail(const QString& reason);

    Logger& m_logger;
    Clock& m_clock;
    SingboxPlatform& m_platform;
    std::optional<HealthProbe> m_probe;

    QPointer<QProcess> m_process;
    std::optional<QString> m_configPath;
    QString m_lastError;
    std::function<void(int)> m_unexpectedExit;
};

} // namespace morvane
