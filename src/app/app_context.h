#pragma once

#include "app/locked_vpn_engine.h"
#include "app/remote_refresh.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "platform/clock.h"
#include "platform/connectivity_monitor.h"
#include "platform/device_info.h"
#include "platform/firewall_block.h"
#include "platform/host_resolver.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "platform/service_client.h"
#include "platform/singbox_platform.h"
#include "platform/system_info.h"
#include "platform/tcp_connector.h"
#include "platform/url_launcher.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/app_settings_service.h"
#include "services/auth_service.h"
#include "services/force_update_service.h"
#include "services/interstitial_ad_service.h"
#include "services/kill_switch.h"
#include "services/notification_service.h"
#include "services/plan_service.h"
#include "services/reward_ad_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/service_vpn_engine.h"
#include "services/session_service.h"
#include "services/traffic_stats_service.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "services/vpn_engine_service.h"

#include <QString>
#include <memory>

namespace morvane {

// Where a run keeps its files.
struct DataPaths {
    QString dataDir;

    QString preferencesFile() const { return dataDir + QStringLiteral("/preferences.ini"); }
    QString logFile() const { return dataDir + QStringLiteral("/logs/morvane-vpn.log"); }
    // Makes the folder (or checks the one that is there) for this run; fails with a text that
    // names it (see prepareDataFolder).
    void prepare() const;
    // The default folder of this platform (per-user application data).
    static QString defaultDataDir();
};

// The composition root: one instance of every platform part and service, wired together.
class AppContext {
public:
    AppContext(AppConfig config, DataPaths paths, bool verbose);

    const AppConfig& config() const { return m_config; }
    const DataPaths& paths() const { return m_paths; }
    Clock& clock() { return m_clock; }
    Logger& logger() { return m_logger; }
    Preferences& preferences() { return m_preferences; }
    // The preferences as the file holds them (writing it now, its save failures).
    IniPreferences& preferencesFile() { return m_preferences; }
    KeychainSecretStore& secretStore() { return m_secrets; }
    ApiClient& api() { return m_api; }
    AuthService& auth() { return m_auth; }
    AdsState& ads() { return m_ads; }
    const PackageInfo& package() const { return m_package; }
    ServerRepository& servers() { return m_servers; }
    PlanService& plans() { return m_plans; }
    AppSettingsService& appSettings() { return m_appSettings; }
    ForceUpdateService& forceUpdate() { return m_forceUpdate; }
    InterstitialAdService& interstitials() { return m_interstitials; }
    UrlLauncher& urlLauncher() { return m_urlLauncher; }
    SessionService& sessions() { return m_sessions; }
    NotificationService& notifications() { return m_notifications; }
    // The tunnel's engine: the privileged service's when service/name is set, else sing-box run here.
    VpnEngine& engine() { return m_serviceEngine ? static_cast<VpnEngine&>(*m_serviceEngine) : m_engine; }
    // The engine as the controller drives it: the service's, or the local one behind the tunnel lock.
    VpnEngine& tunnel() { return m_serviceEngine ? static_cast<VpnEngine&>(*m_serviceEngine) : m_tunnel; }
    // The window of this data folder: its lock file, and the local socket on which it answers later
    // starts (empty when no folder for it can be trusted).
    QString windowLockFile() const { return m_paths.dataDir + QStringLiteral("/window.lock"); }
    QString windowServerName();
    RemoteRefresh& remoteRefresh() { return m_remoteRefresh; }
    ServerLatencyService& latency() { return m_latency; }
    KillSwitch& killSwitch() { return m_killSwitch; }
    VpnController& controller() { return m_controller; }
    UserConnect& userConnect() { return m_userConnect; }

private:
    AppConfig m_config;
    DataPaths m_paths;
    SystemClock m_clock;
    Logger m_logger;
    IniPreferences m_preferences; // destroyed after every service that saves to it, writing what is left
    KeychainSecretStore m_secrets;
    DesktopDeviceInfoChannel m_deviceInfo;
    SystemRandomSource m_random;
    PackageInfo m_package;
    AdsState m_ads;
    ApiClient m_api;
    AuthService m_auth;
    ServerRepository m_servers;
    PlanService m_plans;
    AppSettingsService m_appSettings;
    DesktopUrlLauncher m_urlLauncher;
    ForceUpdateService m_forceUpdate;
    InterstitialAdService m_interstitials;
    RewardAdService m_rewards;
    SessionService m_sessions;
    NotificationService m_notifications;
    std::unique_ptr<SingboxPlatform> m_singboxPlatform;
    VpnEngineService m_engine;
    RemoteRefresh m_remoteRefresh;
    QtTcpConnector m_tcpConnector;
    ServerLatencyService m_latency;
    std::unique_ptr<TrafficStatsService> m_traffic;
    NetworkInformationMonitor m_connectivity;
    LockedVpnEngine m_tunnel;
    std::unique_ptr<ServiceClient> m_service;
    std::unique_ptr<ServiceVpnEngine> m_serviceEngine;
    std::unique_ptr<FirewallBlock> m_firewall;
    SystemHostResolver m_resolver;
    KillSwitch m_killSwitch;
    VpnController m_controller;
    UserConnect m_userConnect;
};

} // namespace morvane
