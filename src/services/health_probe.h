#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QStringList>

namespace morvane {

class ApiClient;
class Logger;

// The health check of a tunnel: does the internet answer through it? Each probe URL is asked in
// turn; an answer from 200 to 399 passes at once, an error or a time-out is logged and the next
// URL is tried.
class HealthProbe {
public:
    static constexpr milliseconds kTimeout = 4s;

    HealthProbe(ApiClient& api, Logger& logger, QStringList urls)
        : m_api(api), m_logger(logger), m_urls(std::move(urls)) {}

    QCoro::Task<bool> passes();

private:
    ApiClient& m_api;
    Logger& m_logger;
    QStringList m_urls;
};

} // namespace morvane
