#include "app/app_context.h"

#include "core/error.h"
#include "platform/data_folder.h"
#include "platform/service_firewall_block.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

namespace morvane {

namespace {

// Separate data folders (a demo, a second profile) keep separate tokens.
QString secretServiceName(const QString& dataDir) {
    return QStringLiteral("Morvane VPN:") + QDir(dataDir).absolutePath();
}

// The entry points check the folder first and end on a failure; here it is only said.
const DataPaths& prepared(const DataPaths& paths) {
    try {
        paths.prepare();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return paths;
}

SingboxPlatformOptions singboxOptions(const AppConfig& config, const QString& dataDir) {
    SingboxPlatformOptions options;
    options.configuredPath = config.singboxPath;
#ifndef Q_OS_WIN
    // Each data folder has a configuration folder of its own, and the tunnel lock lives in it: the
    // sweep ends only the sing-box that runs that configuration, so a second client with another
    // data folder never stops the first one's tunnel. The per-user runtime folder keeps the
    // credential off the disk. Without one, the data folder holds it: it is this user's and closed
    // to others, while in /tmp any local user could make a folder of the expected name first.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray key =
            QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        options.tempFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        options.configFolderName = QStringLiteral("morvanevpn-") + QString::fromLatin1(key);
    } else {
        options.tempFolder = dataDir;
    }
#else
    Q_UNUSED(dataDir) // Windows' temporary folder is the user's own; one tunnel per user there
#endif
    return options;
}

} // namespace

void DataPaths::prepare() const {
    prepareDataFolder(dataDir, {preferencesFile(), logFile()});
}

QString DataPaths::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

AppContext::AppContext(AppConfig config, DataPaths paths, bool verbose)
    : m_config(std::move(config)), m_paths(std::move(paths)), m_logger(m_clock),
      m_preferences(prepared(m_paths).preferencesFile()),
      m_secrets(secretServiceName(m_paths.dataDir), m_logger), m_package(PackageInfo::current()),
      m_api(m_config.backendBaseUrl, m_clock),
      m_auth(m_api, m_preferences, m_secrets, m_deviceInfo, m_random, m_logger, m_ads),
      m_servers(m_api, m_clock, m_logger), m_plans(m_api, m_clock, m_logger, m_auth, m_ads),
      m_appSettings(m_api, m_clock, m_ads), m_forceUpdate(m_appSettings, m_logger, m_urlLauncher, m_package),
      m_interstitials(m_logger), m_rewards(m_logger), m_sessions(m_api, m_auth, m_clock, m_logger),
      m_notifications(m_api, m_auth, m_preferences, m_clock, m_logger),
      m_singboxPlatform(createSingboxPlatform(m_clock, singboxOptions(m_config, m_paths.dataDir))),
      m_engine(m_logger, m_clock, m_api, *m_singboxPlatform, m_config.healthProbeUrls),
      m_remoteRefresh(m_clock, m_appSettings, m_plans, m_ads, m_interstitials, m_rewards),
      m_latency(m_tcpConnector, m_clock, m_logger),
      m_traffic(makeSystemTrafficStatsService(m_clock, m_logger)), m_connectivity(m_logger),
      m_tunnel(m_engine, m_singboxPlatform->configFolder() + QStringLiteral("/tunnel.lock"),
               [this] { m_singboxPlatform->prepareConfigFolder(); }),
      m_service(m_config.serviceName.isEmpty()
                    ? nullptr
                    : std::make_unique<ServiceClient>(m_config.serviceName, m_clock)),
      m_serviceEngine(m_service ? std::make_unique<ServiceVpnEngine>(*m_service, m_logger, m_api,
                                                                     m_config.healthProbeUrls)
                                : nullptr),
      m_firewall(m_service ? std::make_unique<ServiceFirewallBlock>(*m_service)
                           : createFirewallBlock(m_clock)),
      m_killSwitch(*m_firewall, m_resolver, m_preferences, m_logger, {QUrl(m_config.backendBaseUrl)}),
      m_controller(m_clock, m_logger, m_preferences, m_auth, m_plans, m_servers, m_sessions, tunnel(),
                   *m_traffic, m_connectivity, m_latency, m_killSwitch),
      m_userConnect(m_appSettings, m_plans, m_controller) {
    m_logger.setVerbose(verbose);
    m_logger.openFile(m_paths.logFile());
}

QString AppContext::windowServerName() {
#ifdef Q_OS_WIN
    // A pipe of this user's session, one per data folder.
    return QStringLiteral("morvanevpn-window-") +
           QString::fromLatin1(QCryptographicHash::hash(QDir(m_paths.dataDir).absolutePath().toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
#else
    // Beside the tunnel lock, in the folder only this user can enter (short enough for a socket path).
    try {
        m_singboxPlatform->prepareConfigFolder();
    } catch (const Error& e) {
        m_logger.log(QStringLiteral("APP INSTANCE: ") + e.message());
        return {};
    }
    return m_singboxPlatform->configFolder() + QStringLiteral("/window.sock");
#endif
}

} // namespace morvane
