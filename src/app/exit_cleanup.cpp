#include "app/exit_cleanup.h"

#include "app/app_context.h"
#include "app/app_lifecycle.h"

namespace morvane {

void addExitCleanup(AppLifecycle& lifecycle, VpnController& controller, AuthService& auth) {
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT VPN CLEANUP ERROR: "), [&controller] {
                                  return controller.disconnect(true, QStringLiteral("app_exit"));
                              }});
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                              [&auth] { return auth.markPresenceOffline(); }});
}

void addExitCleanup(AppLifecycle& lifecycle, AppContext& context) {
    addExitCleanup(lifecycle, context.controller(), context.auth());
}

} // namespace morvane
