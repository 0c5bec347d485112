#pragma once

#include "models/app_settings.h"
#include "services/timed_cache.h"

#include <QCoroTask>
#include <chrono>
#include <optional>

namespace morvane {

class ApiClient;
class Clock;
struct AdsState;

// The settings of "/app/settings", cached for the process (one instance) for 15 minutes.
class AppSettingsService {
public:
    static constexpr std::chrono::milliseconds kCacheWindow{15 * 60'000};

    AppSettingsService(ApiClient& api, Clock& clock, const AdsState& ads);

    // Fails with "Failed to load app settings" (status not 200), "Invalid app settings response"
    // ("success" not true), or a transport, time-out or format error; a failure keeps the cache.
    QCoro::Task<AppSettings> fetchSettings(bool forceRefresh = false);

    // True only when cached settings switch ads, AdMob and the banner on and the plan allows ads.
    bool bannerEnabled() const;

    const std::optional<AppSettings>& cachedSettings() const { return m_cache.value(); }

private:
    ApiClient& m_api;
    Clock& m_clock;
    const AdsState& m_ads;
    TimedCache<AppSettings> m_cache{kCacheWindow};
};

} // namespace morvane
