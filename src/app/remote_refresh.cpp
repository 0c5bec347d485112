/*
 * Fetches the settings and then the plan status, copies the plan's ad switch into the shared
 * AdsState, and starts ad loads only if the switches agree. An exception from either fetch ends
 * the run there, before that switch changes or an ad loads.
 */
#include "app/remote_refresh.h"

#include "services/ads_state.h"
#include "services/app_settings_service.h"
#include "services/interstitial_ad_service.h"
#include "services/plan_service.h"
#include "services/reward_ad_service.h"

namespace morvane {

RemoteRefresh::RemoteRefresh(Clock& clock, AppSettingsService& settings, PlanService& plans, AdsState& ads,
                             InterstitialAdService& interstitials, RewardAdService& rewards)
    : m_clock(clock), m_settings(settings), m_plans(plans), m_ads(ads), m_interstitials(interstitials),
      m_rewards(rewards) {}

QCoro::Task<> RemoteRefresh::refreshRemoteAds(bool force) {
    const qint64 now = m_clock.nowMs();
    // The first call finds m_lastRefreshMs empty and goes on. With kQuietPeriod at 900000 ms, an
    // unforced call 899999 ms after the last recorded run returns; at 900000 ms it runs.
    if (!force && m_lastRefreshMs && now - *m_lastRefreshMs < kQuietPeriod.count())
        co_return;
    // Recorded before the fetches: a failed refresh still starts a quiet period.
    m_lastRefreshMs = now;

    const AppSettings settings = co_await m_settings.fetchSettings(force);
    const PlanStatus plan = co_await m_plans.getPlanStatus(force);
    m_ads.planAdsEnabled = plan.adsEnabled;

    const auto& cached = m_settings.cachedSettings();
    // An empty cache counts as ads not allowed; testing it first keeps the dereferences after it
    // valid.
    const bool adsAllowed = settings.adsEnabled && settings.admobEnabled && cached && cached->adsEnabled &&
                            cached->admobEnabled && m_ads.planAdsEnabled;
    if (!adsAllowed)
        co_return;
    if (settings.interstitialEnabled)
        m_interstitials.loadAd();
    if (settings.rewardedEnabled)
        m_rewards.loadAd();
}

} // namespace morvane
