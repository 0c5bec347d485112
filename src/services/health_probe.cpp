#include "services/health_probe.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/api_client.h"

#include <optional>

namespace morvane {

QCoro::Task<bool> HealthProbe::passes() {
    // Copied: the probe may go with its owner while a request is out; the logger and the client
    // live as long as the program.
    const QStringList urls = m_urls;
    Logger& logger = m_logger;
    ApiClient& api = m_api;
    for (const QString& probe : urls) {
        const QUrl url(probe);
        if (!url.isValid() || url.isRelative()) {
            logger.log(QStringLiteral("VPN health check error: not a URL: ") + probe);
            continue;
        }
        std::optional<QString> error;
        try {
            ApiRequest request;
            request.absoluteUrl = url;
            request.timeout = kTimeout;
            request.followRedirects = false; // a redirect is an answer, and it passes
            const ApiResponse response = co_await api.send(std::move(request));
            if (response.status >= 200 && response.status < 400)
                co_return true;
        } catch (...) {
            error = errorText(std::current_exception());
        }
        if (error)
            logger.log(QStringLiteral("VPN health check error: ") + *error);
    }
    co_return false;
}

} // namespace morvane
