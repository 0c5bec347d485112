/*
 * Checks that the user may connect before the controller is asked to: settings first, then the
 * plan, then the tunnel. Each step is awaited in turn, and an exception from one ends the
 * sequence.
 */
#include "services/user_connect.h"

#include "core/error.h"
#include "models/plan_status.h"
#include "services/app_settings_service.h"
#include "services/plan_service.h"
#include "services/vpn_controller.h"

namespace morvane {

const QString UserConnect::kUpgradeMessage =
    QStringLiteral("Windows app is available for paid users only. Please upgrade to Plus, Pro, or Ultra.");

UserConnect::UserConnect(AppSettingsService& appSettings, PlanService& plans, VpnController& controller)
    : m_appSettings(appSettings), m_plans(plans), m_controller(controller) {}

QCoro::Task<> UserConnect::connect() {
    // The services live as long as the process: nothing to re-check after a wait.
    co_await m_appSettings.fetchSettings(true);
    const PlanStatus plan = co_await m_plans.getPlanStatus(true);
    // Thrown before the controller is touched, so a refusal leaves its connection state as it was.
    if (!isPaidPlan(plan.planCode))
        throw Error(kUpgradeMessage);
    if (m_controller.rewardReconnectRequired())
        m_controller.clearRewardReconnectRequired();
    co_await m_controller.connect();
}

} // namespace morvane
