/*
 * Builds the client's service graph in one object, ready for a window to be loaded over it. The
 * constructor starts the demo service, makes the services in order of dependency on its base URL,
 * and gathers them in a UiContext, which it installs. The doubles and the services share one
 * FakeClock, so virtual time moves for all of them together when the owner advances it. The
 * objects hold on to one another by reference, so the order of the members and of the
 * constructor's steps both matter.
 */
#pragma once

// The window's services as the screenshot tool and the long-use benchmark run them: the demo
// service in this process, the tunnel engine, the traffic counters, the TCP connects and the
// firewall played by doubles, and time run by a virtual clock.
#include "app/app_lifecycle.h"
#include "app/remote_refresh.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "demo_backend.h"
#include "platform/autostart.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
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
#include "services/session_service.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "support/doubles.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_firewall_block.h"
#include "support/fake_tcp_connector.h"
#include "support/fake_traffic_stats.h"
#include "support/fake_vpn_engine.h"
#include "ui/ui_context.h"

#include <QTemporaryDir>
#include <memory>

namespace morvane::test {

// Answers that a link or a folder was opened while nothing is started, so code that asks for one
// goes on as after a success.
class NoBrowser final : public UrlLauncher {
public:
    bool open(const QUrl&) override { return true; }
    bool openFolder(const QUrl&) override { return true; }
};

// Ignores both requests, so a close that runs to its end leaves the window standing.
class NoWindowManager final : public WindowHost {
public:
    void setPreventClose(bool) override {}
    void destroyWindow() override {}
};

// Members are destroyed in reverse order: the UiContext goes first, then the services it refers
// to, and the clock, the logger and the temporary folder last. A new member belongs below
// everything it refers to.
struct Client {
    QTemporaryDir dir;
    // The entry goes into a folder inside the temporary directory, which is removed with the
    // Client.
    XdgAutostart autostart{dir.filePath(QStringLiteral("config")), QStringLiteral("/usr/bin/morvane-vpn")};
    FakeClock clock;
    Logger logger{clock};
    demo::DemoBackend demo;
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    MemorySecretStore secrets;
    FakeDeviceInfoChannel deviceInfo;
    CountingRandomSource random;
    AdsState ads;
    // Held by pointer, like the services further down, because it can be made only in the
    // constructor's body, once the demo service has started.
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<PlanService> plans;
    std::unique_ptr<ServerRepository> servers;
    std::unique_ptr<SessionService> sessions;
    FakeVpnEngine engine{clock};
    FakeTrafficStats traffic{clock};
    FakeConnectivityMonitor connectivity;
    FakeTcpConnector connector{clock};
    std::unique_ptr<ServerLatencyService> latency;
    FakeFirewallBlock firewall{clock};
    FakeHostResolver resolver;
    std::unique_ptr<KillSwitch> killSwitch;
    std::unique_ptr<VpnController> controller;
    AppConfig config = AppConfig::defaults();
    PackageInfo package{QStringLiteral("0.1.0"), QStringLiteral("1")};
    std::unique_ptr<AppSettingsService> appSettings;
    NoBrowser browser;
    std::unique_ptr<ForceUpdateService> forceUpdate;
    InterstitialAdService interstitials{logger};
    RewardAdService rewards{logger};
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<RemoteRefresh> remoteRefresh;
    std::unique_ptr<UserConnect> userConnect;
    AppLifecycle lifecycle{logger};
    NoWindowManager windowManager;
    std::unique_ptr<UiContext> ui;

    explicit Client(demo::DemoOptions options) : demo(clock, options) {
        logger.openFile(dir.filePath(QStringLiteral("logs/morvane-vpn.log"))); // offers "Open log folder"
        // Comes before the base URL is read, by the API client just below and by the kill switch.
        demo.start();
        // From here each line dereferences pointers filled by the lines above it. Moving one up,
        // say the controller above the kill switch, would dereference a null pointer.
        api = std::make_unique<ApiClient>(demo.baseUrl(), clock);
        auth = std::make_unique<AuthService>(*api, preferences, secrets, deviceInfo, random, logger, ads);
        plans = std::make_unique<PlanService>(*api, clock, logger, *auth, ads);
        servers = std::make_unique<ServerRepository>(*api, clock, logger);
        sessions = std::make_unique<SessionService>(*api, *auth, clock, logger);
        latency = std::make_unique<ServerLatencyService>(connector, clock, logger);
        killSwitch = std::make_unique<KillSwitch>(firewall, resolver, preferences, logger,
                                                  QList<QUrl>{QUrl(demo.baseUrl())});
        controller =
            std::make_unique<VpnController>(clock, logger, preferences, *auth, *plans, *servers, *sessions,
                                            engine, traffic, connectivity, *latency, *killSwitch);
        appSettings = std::make_unique<AppSettingsService>(*api, clock, ads);
        forceUpdate = std::make_unique<ForceUpdateService>(*appSettings, logger, browser, package);
        notifications = std::make_unique<NotificationService>(*api, *auth, preferences, clock, logger);
        remoteRefresh =
            std::make_unique<RemoteRefresh>(clock, *appSettings, *plans, ads, interstitials, rewards);
        userConnect = std::make_unique<UserConnect>(*appSettings, *plans, *controller);
        lifecycle.setWindow(&windowManager);
        ui = std::make_unique<UiContext>(UiServices{
            clock, logger, preferences, config, package, *auth, *plans, *appSettings, *forceUpdate,
            *notifications, *servers, *latency, interstitials, *remoteRefresh, browser, *controller,
            *userConnect, lifecycle, &autostart, [] { return QStringLiteral("Morvane VPN diagnostics\n"); }});
        // Passes a plain pointer while `ui` keeps the ownership, so the Client has to outlive any
        // QML engine that uses the context.
        UiContext::install(ui.get());
    }
};

} // namespace morvane::test
