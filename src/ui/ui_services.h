#pragma once

#include <QString>
#include <functional>

namespace morvane {

class AppLifecycle;
class Autostart;
class AppSettingsService;
class AuthService;
class Clock;
class ForceUpdateService;
class InterstitialAdService;
class Logger;
class NotificationService;
class PlanService;
class Preferences;
class RemoteRefresh;
class ServerLatencyService;
class ServerRepository;
class UrlLauncher;
class UserConnect;
class VpnController;
struct AppConfig;
struct PackageInfo;

// What the window stands on. The composition root fills it from its own services; screen tests
// fill it with the same services over the fake backend, the virtual clock and the engine double.
// Only UiContext holds it: it hands each state the few of these the state names in its own
// Services.
struct UiServices {
    Clock& clock;
    Logger& logger;
    Preferences& preferences;
    const AppConfig& config;
    const PackageInfo& package;
    AuthService& auth;
    PlanService& plans;
    AppSettingsService& appSettings;
    ForceUpdateService& forceUpdate;
    NotificationService& notifications;
    ServerRepository& servers;
    ServerLatencyService& latency;
    InterstitialAdService& interstitials;
    RemoteRefresh& remoteRefresh;
    UrlLauncher& urlLauncher;
    VpnController& controller;
    UserConnect& userConnect;
    AppLifecycle& lifecycle;
    // Starting at log-in, and the text of a diagnostics report: absent where the host offers them.
    Autostart* autostart = nullptr;
    std::function<QString()> diagnosticsReport;
};

} // namespace morvane
