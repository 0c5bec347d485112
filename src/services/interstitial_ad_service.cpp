/*
 * Both methods only write a log line, and loadAd also reports false, so no ad is ever requested
 * here.
 */
#include "services/interstitial_ad_service.h"

#include "core/logger.h"

namespace morvane {

bool InterstitialAdService::loadAd() {
    m_logger.log(QStringLiteral("Interstitial ads are disabled in Windows build"));
    return false;
}

void InterstitialAdService::showAdFirstThenEveryThreeActions() {
    m_logger.log(QStringLiteral("Interstitial ads are skipped in Windows build"));
}

} // namespace morvane
