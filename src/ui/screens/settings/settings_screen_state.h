#pragma once

#include "ui/navigator.h"
#include "ui/page_state.h"
#include "ui/plan_loader.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace morvane {

// The Settings page: the auto-reconnect switch (offered to paid plans only), the tiles that open
// the plans, information and store pages, the log folder, and the version footer. One state per
// opening: it asks for the plan afresh and, while the page is open, again whenever the plan
// changes.
class SettingsScreenState : public morvane::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator makes one for each opening of the page")
    // The last plan answer was a paid plan. False before the first answer and after a failure;
    // while a new request runs the previous answer holds.
    Q_PROPERTY(bool showAutoReconnect READ showAutoReconnect NOTIFY showAutoReconnectChanged)
    // The controller's "Always Auto Reconnect" switch.
    Q_PROPERTY(bool autoReconnectEnabled READ autoReconnectEnabled NOTIFY autoReconnectEnabledChanged)
    // "Version 1.0.3+7", or "Version" when this build's version is not known.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // There is a log file whose folder can be shown.
    Q_PROPERTY(bool logFolderAvailable READ logFolderAvailable NOTIFY logFolderAvailableChanged)
    // Start at log-in: what the system holds, read each time the page opens.
    Q_PROPERTY(bool launchAtLoginAvailable READ launchAtLoginAvailable CONSTANT)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    // "Connect when Morvane VPN starts" (off unless switched on).
    Q_PROPERTY(bool connectOnStart READ connectOnStart NOTIFY connectOnStartChanged)
    // Desktop notifications of the connection's events (on unless switched off).
    Q_PROPERTY(bool desktopNoticesEnabled READ desktopNoticesEnabled NOTIFY desktopNoticesEnabledChanged)
    // "Block the internet when the VPN drops", as the controller holds it; busy while a change of
    // it is being made (the firewall is asked).
    Q_PROPERTY(bool blockInternetOnDrop READ blockInternetOnDrop NOTIFY blockInternetOnDropChanged)
    Q_PROPERTY(bool blockSwitchBusy READ blockSwitchBusy NOTIFY blockInternetOnDropChanged)
    // "Save diagnostics…": where the file dialog starts.
    Q_PROPERTY(bool diagnosticsAvailable READ diagnosticsAvailable CONSTANT)
    Q_PROPERTY(QUrl suggestedDiagnosticsFile READ suggestedDiagnosticsFile NOTIFY launchAtLoginChanged)

public:
    // The services it uses.
    struct Services {
        Autostart* autostart = nullptr; // absent where the host offers none
        Clock& clock;
        const AppConfig& config;
        VpnController& controller;
        std::function<QString()> diagnosticsReport; // absent where the host offers none
        Logger& logger;
        const PackageInfo& package;
        PlanService& plans;
        Preferences& preferences;
        UrlLauncher& urlLauncher;
    };

    SettingsScreenState(Services services, Navigator& navigator, QObject* parent = nullptr);

    bool showAutoReconnect() const { return m_showAutoReconnect; }
    bool autoReconnectEnabled() const { return m_autoReconnectEnabled; }
    QString versionText() const;
    bool logFolderAvailable() const { return m_logFolderAvailable; }
    bool launchAtLoginAvailable() const { return m_services.autostart != nullptr; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool connectOnStart() const;
    bool desktopNoticesEnabled() const;
    bool blockInternetOnDrop() const { return m_blockInternetOnDrop; }
    bool blockSwitchBusy() const { return m_blockSwitchBusy; }
    bool diagnosticsAvailable() const { return bool(m_services.diagnosticsReport); }
    QUrl suggestedDiagnosticsFile() const;

    Q_INVOKABLE void setAutoReconnectEnabled(bool enabled);
    Q_INVOKABLE void openPlans();
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openAbout();
    // "Rate App": the store page in the browser; the launcher's answer is not used.
    Q_INVOKABLE void rateApp();
    // The folder that holds the log file, in the system's file manager.
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void setConnectOnStart(bool enabled);
    Q_INVOKABLE void setDesktopNoticesEnabled(bool enabled);
    // Turns the block switch on (where this process may change the firewall; the message bar says
    // why not) or off. Ignored while a change runs.
    Q_INVOKABLE void setBlockInternetOnDrop(bool enabled);
    // "Save diagnostics…": asks the page for the file dialog, starting at the suggested file.
    Q_INVOKABLE void chooseDiagnosticsFile();
    // Writes the diagnostics report to the chosen file; the message bar says where, or why not.
    Q_INVOKABLE void saveDiagnostics(const QUrl& file);

signals:
    void showAutoReconnectChanged();
    void autoReconnectEnabledChanged();
    void logFolderAvailableChanged();
    void launchAtLoginChanged();
    void connectOnStartChanged();
    void desktopNoticesEnabledChanged();
    void blockInternetOnDropChanged();
    void messageRequested(const QString& text);
    // The page opens its file dialog at `suggested`; the file chosen comes back to saveDiagnostics.
    void diagnosticsFileRequested(const QUrl& suggested);

private:
    void onPlanVersionChanged();
    void onControllerChanged();
    void onPlanAnswered();
    QCoro::Task<> changeBlockSwitch(bool enabled);
    void setShowAutoReconnect(bool show);
    void readLaunchAtLogin();

    Services m_services;
    PlanLoader* m_planLoader;
    bool m_showAutoReconnect = false;
    bool m_autoReconnectEnabled = false;
    bool m_logFolderAvailable = false;
    bool m_launchAtLogin = false;
    bool m_blockInternetOnDrop = false;
    bool m_blockSwitchBusy = false;
};

} // namespace morvane
