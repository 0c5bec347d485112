#include "app/exit_cleanup.h"

#include "app/app_context.h"
#include "app/app_lifecycle.h"

namespace morvane {

void addExitCleanup(AppLifecycle& lifecycle, AppContext& context) {
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT VPN CLEANUP ERROR: "), [&context] {
                                  return context.controller().disconnect(true, QStringLiteral("app_exit"));
                              }});
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                              [&context] { return context.auth().markPresenceOffline(); }});
}

} // namespace morvane
