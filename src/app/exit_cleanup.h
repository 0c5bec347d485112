#pragma once

namespace morvane {

class AppContext;
class AppLifecycle;
class AuthService;
class VpnController;
class VpnEngine;

// The exit clean-up of a process that may own the tunnel: disconnect with "app_exit" (last usage
// report, session end, sing-box stopped, the block lifted), then presence "offline". When the user
// chooses not to wait for the service, only sing-box is stopped and the block lifted (`tunnel` is
// the engine the controller drives).
void addExitCleanup(AppLifecycle& lifecycle, VpnController& controller, AuthService& auth, VpnEngine& tunnel);
void addExitCleanup(AppLifecycle& lifecycle, AppContext& context);

} // namespace morvane
