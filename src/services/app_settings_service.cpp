/*
 * Loads the app settings over HTTP and hands out the cached copy while it is still fresh. A forced
 * refresh skips the cache, and only an answer that passes the status and success checks replaces
 * it. The banner decision combines those cached settings with the ad flag of the user's plan.
 */
#include "services/app_settings_service.h"

#include "core/error.h"
#include "services/ads_state.h"
#include "services/api_client.h"

namespace morvane {

AppSettingsService::AppSettingsService(ApiClient& api, Clock& clock, const AdsState& ads)
    : m_api(api), m_clock(clock), m_ads(ads) {}

QCoro::Task<AppSettings> AppSettingsService::fetchSettings(bool forceRefresh) {
    if (!forceRefresh) {
        if (const auto* cached = m_cache.fresh(m_clock.nowMs()))
            co_return AppSettings(*cached); // a copy: co_return moves from an lvalue
    }

    ApiRequest request;
    request.path = QStringLiteral("/app/settings");
    request.timeout = 15s;
    const ApiResponse response = co_await m_api.send(request);
    if (response.status != 200)
        throw Error(QStringLiteral("Failed to load app settings"));
    const Json body = ApiClient::decodeStrict(response.body);
    if (!ApiClient::isSuccess(body))
        throw Error(QStringLiteral("Invalid app settings response"));

    AppSettings settings = AppSettings::fromJson(body);
    // Stamped with the arrival time, not the time of the request, so a slow answer still gets the
    // full window.
    m_cache.store(settings, m_clock.nowMs());
    co_return settings;
}

bool AppSettingsService::bannerEnabled() const {
    // Sends no request: until a first fetch has succeeded there is no value, and the banner stays
    // off.
    const auto& cached = m_cache.value();
    return cached && cached->adsEnabled && cached->admobEnabled && cached->bannerEnabled &&
           m_ads.planAdsEnabled;
}

} // namespace morvane
