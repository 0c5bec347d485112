#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <optional>

namespace morvane {

class AppSettingsService;
class InterstitialAdService;
class PlanService;
class RewardAdService;
struct AdsState;

// The throttled refresh of the remote settings and the plan status: a non-forced refresh runs at
// most once per 15 minutes; a forced one always fetches.
class RemoteRefresh {
public:
    static constexpr milliseconds kQuietPeriod = 15min;

    RemoteRefresh(Clock& clock, AppSettingsService& settings, PlanService& plans, AdsState& ads,
                  InterstitialAdService& interstitials, RewardAdService& rewards);

    // Fails with whatever the settings or plan fetch raised.
    QCoro::Task<> refreshRemoteAds(bool force = false);

private:
    Clock& m_clock;
    AppSettingsService& m_settings;
    PlanService& m_plans;
    AdsState& m_ads;
    InterstitialAdService& m_interstitials;
    RewardAdService& m_rewards;
    std::optional<qint64> m_lastRefreshMs;
};

} // namespace morvane
