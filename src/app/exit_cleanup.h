#pragma once

namespace morvane {

class AppContext;
class AppLifecycle;
class AuthService;
class VpnController;

// The exit clean-up of a process that may own the tunnel: disconnect with "app_exit" (last usage
// report, session end, sing-box stopped), then presence "offline".
void addExitCleanup(AppLifecycle& lifecycle, VpnController& controller, AuthService& auth);
void addExitCleanup(AppLifecycle& lifecycle, AppContext& context);

} // namespace morvane
