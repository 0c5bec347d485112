#pragma once

#include "app/app_lifecycle.h"
#include "app/remote_refresh.h"
#include "core/app_config.h"
#include "core/error.h"
#include "platform/autostart.h"
#include "platform/system_info.h"
#include "platform/url_launcher.h"
#include "services/app_settings_service.h"
#include "services/force_update_service.h"
#include "services/interstitial_ad_service.h"
#include "services/notification_service.h"
#include "services/reward_ad_service.h"
#include "services/user_connect.h"
#include "support/controller_fixture.h"
#include "ui/ui_context.h"

#include <QtQml/QQmlExtensionPlugin>

namespace morvane::test {

class RecordingUrlLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    QList<QUrl> openedFolders;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    bool openFolder(const QUrl& folder) override {
        openedFolders.append(folder);
        return true;
    }
};

// Starting at log-in as a system would hold it; `refuse` makes every change fail.
class FakeAutostart final : public Autostart {
public:
    bool enabled = false;
    bool refuse = false;
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        if (refuse)
            throw Error(QStringLiteral("The desktop refused the change"));
        enabled = on;
    }
};

// A window without a window: records whether the clean-up let it go.
class RecordingWindowHost final : public WindowHost {
public:
    bool preventClose = true;
    int destroyed = 0;
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    void destroyWindow() override { ++destroyed; }
};

// Every service the window stands on, over the fake backend, the virtual clock and the engine
// double, and the UI context made from them (installed for the QML singleton). The backend also
// answers open settings and empty notification lists unless a test says otherwise.
struct UiFixture : ControllerFixture {
    AppConfig config;
    PackageInfo package{QStringLiteral("1.0.0"), QStringLiteral("12")};
    AppSettingsService appSettings{api, clock, ads};
    RecordingUrlLauncher urlLauncher;
    ForceUpdateService forceUpdate{appSettings, logger, urlLauncher, package};
    InterstitialAdService interstitials{logger};
    RewardAdService rewards{logger};
    NotificationService notifications{api, auth, preferences, clock, logger};
    RemoteRefresh remoteRefresh{clock, appSettings, plans, ads, interstitials, rewards};
    AppLifecycle lifecycle{logger};
    FakeAutostart autostart;
    QString diagnosticsText = QStringLiteral("Morvane VPN diagnostics\n");
    RecordingWindowHost window;
    UserConnect userConnect{appSettings, plans, controller};
    UiContext ui{UiServices{clock,         logger,        preferences, config,
                            package,       auth,          plans,       appSettings,
                            forceUpdate,   notifications, servers,     latency,
                            interstitials, remoteRefresh, urlLauncher, controller,
                            userConnect,   lifecycle,     &autostart,  [this] { return diagnosticsText; }}};

    UiFixture() {
        serveSettings(Json::object());
        backend.on("GET", QStringLiteral("/app/notifications"),
                   FakeResponse::json({{"success", true}, {"notifications", Json::array()}}));
        lifecycle.setWindow(&window);
        UiContext::install(&ui);
    }
    ~UiFixture() {
        deliverQueuedCalls();
        UiContext::install(nullptr);
    }

    // "/app/settings" with the given "force_update" object.
    void serveSettings(const Json& forceUpdateSection) {
        Json body = {{"success", true}, {"ads", Json::object()}};
        body["force_update"] = forceUpdateSection;
        backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json(body));
    }
};

} // namespace morvane::test
