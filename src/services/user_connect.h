#pragma once

#include <QCoroTask>
#include <QLatin1String>
#include <QString>

namespace morvane {

class AppSettingsService;
class PlanService;
class VpnController;

// The user asks for a connection (the power button, the tray's Connect, the command line's
// connect, the connect on start): fresh settings and a fresh plan, an unpaid plan refused with
// kUpgradeMessage, then the controller's connect. The controller reads the plan again and refuses
// a blocked one itself; its failures end in its status, not here.
class UserConnect {
public:
    static const QString kUpgradeMessage;
    // The user's setting "Connect when Morvane VPN starts" (off unless set): the window connects
    // this way once its start-up has run.
    static constexpr QLatin1String kConnectOnStartKey{"connect_on_start"};

    UserConnect(AppSettingsService& appSettings, PlanService& plans, VpnController& controller);

    // Fails with kUpgradeMessage for an unpaid plan, or with the settings' or the plan's failure;
    // nothing reaches the controller then.
    QCoro::Task<> connect();

private:
    AppSettingsService& m_appSettings;
    PlanService& m_plans;
    VpnController& m_controller;
};

} // namespace morvane
