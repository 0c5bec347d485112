#include "app/exit_cleanup.h"

#include "app/app_context.h"
#include "app/app_lifecycle.h"
#include "services/vpn_controller.h"
#include "services/vpn_engine.h"

namespace morvane {

namespace {

QCoro::Task<> stopWithoutBackend(VpnController* controller, VpnEngine* tunnel) {
    co_await tunnel->disconnect();
    co_await controller->liftBlock();
}

} // namespace

void addExitCleanup(AppLifecycle& lifecycle, VpnController& controller, AuthService& auth, VpnEngine& tunnel) {
    lifecycle.addCleanupStep(
        {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "),
         [&controller] { return controller.disconnect(true, QStringLiteral("app_exit")); },
         // Not waiting for the service: sing-box is still stopped, and the block lifted.
         [&controller, &tunnel] { return stopWithoutBackend(&controller, &tunnel); }});
    // Presence needs the service: nothing of it runs once the user stops waiting for the service.
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                              [&auth] { return auth.markPresenceOffline(); }, {}});
}

void addExitCleanup(AppLifecycle& lifecycle, AppContext& context) {
    addExitCleanup(lifecycle, context.controller(), context.auth(), context.tunnel());
}

} // namespace morvane
