/*
 * Turns down every rewarded ad request, leaving one log line each.
 */
#include "services/reward_ad_service.h"

#include "core/logger.h"

namespace morvane {

bool RewardAdService::loadAd() {
    m_logger.log(QStringLiteral("Rewarded ads are disabled in Windows build"));
    return false;
}

} // namespace morvane
