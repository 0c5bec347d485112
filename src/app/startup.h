#pragma once

#include <QCoroTask>
#include <functional>

namespace morvane {

class AuthService;
class Logger;

// The guarded part of start-up: the engine's hook, then the identity and one forced remote
// refresh. A failure is logged as "APP INIT ERROR: " and start-up goes on.
class StartUp {
public:
    using RemoteRefresh = std::function<QCoro::Task<>(bool force)>;

    StartUp(AuthService& auth, Logger& logger, std::function<void()> initializeEngine,
            RemoteRefresh refreshRemoteAds);

    QCoro::Task<> run();

private:
    AuthService& m_auth;
    Logger& m_logger;
    std::function<void()> m_initializeEngine;
    RemoteRefresh m_refreshRemoteAds;
};

} // namespace morvane
