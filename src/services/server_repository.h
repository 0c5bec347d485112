#pragma once

#include "core/json.h"
#include "models/vpn_server.h"
#include "services/timed_cache.h"

#include <QCoroTask>
#include <QList>
#include <chrono>

namespace morvane {

class ApiClient;
class Clock;
class Logger;

// The server catalogue of "/app/servers", cached for the whole process (one instance, made by the
// composition root and living as long as the process) for 60 seconds, whoever is signed in.
class ServerRepository {
public:
    static constexpr std::chrono::milliseconds kCacheWindow{60'000};

    ServerRepository(ApiClient& api, Clock& clock, Logger& logger);

    // The cached list when it is younger than the window and no refresh is forced, else a fresh
    // fetch. Fails with "Failed to load servers", "Invalid server response", or a transport,
    // time-out, format or type error; a failure leaves the cache as it was.
    QCoro::Task<QList<VpnServer>> getServers(bool forceRefresh = false);

    // The servers of a 200 answer's body text, with their log lines. Fails on text that is not a
    // JSON object, a "success" that is not true, a "servers" that is not an array, or an item that
    // is not an object.
    static QList<VpnServer> parseCatalogue(const QString& body, Logger& logger);
    // The same for a decoded body.
    static QList<VpnServer> parseCatalogue(const Json& body, Logger& logger);

private:
    ApiClient& m_api;
    Clock& m_clock;
    Logger& m_logger;
    TimedCache<QList<VpnServer>> m_cache{kCacheWindow};
};

} // namespace morvane
