/*
 * Runs the engine hook first, outside the try block, so its exceptions reach whoever awaits run().
 * The guest login and then the forced refresh share one guard: if the login throws, the refresh is
 * skipped and run() still completes.
 */
#include "app/startup.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/auth_service.h"

namespace morvane {

StartUp::StartUp(AuthService& auth, Logger& logger, std::function<void()> initializeEngine,
                 RemoteRefresh refreshRemoteAds)
    : m_auth(auth), m_logger(logger), m_initializeEngine(std::move(initializeEngine)),
      m_refreshRemoteAds(std::move(refreshRemoteAds)) {}

QCoro::Task<> StartUp::run() {
    if (m_initializeEngine)
        m_initializeEngine();
    try {
        co_await m_auth.initGuestLogin();
        if (m_refreshRemoteAds)
            co_await m_refreshRemoteAds(true);
    } catch (...) {
        m_logger.log(QStringLiteral("APP INIT ERROR: ") + errorText(std::current_exception()));
    }
}

} // namespace morvane
