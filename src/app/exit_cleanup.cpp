#include "app/exit_cleanup.h"

#include "app/app_context.h"
#include "app/app_lifecycle.h"

namespace morvane {

void addExitCleanup(AppLifecycle& lifecycle, VpnController& controller, AuthService& auth, VpnEngine& tunnel) {
    lifecycle.addCleanupStep(
        {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "),
         [&controller] { return controller.disconnect(true, QStringLiteral("app_exit")); },
         // Not waiting for the service: sing-box is still stopped.
         [&tunnel] { return tunnel.disconnect(); }});
    // Presence needs the service: nothing of it runs once the user stops waiting for the service.
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                              [&auth] { return auth.markPresenceOffline(); }, {}});
}

void addExitCleanup(AppLifecycle& lifecycle, AppContext& context) {
    addExitCleanup(lifecycle, context.controller(), context.auth(), context.tunnel());
}

} // namespace morvane
