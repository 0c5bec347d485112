#include "ui/banner_eligibility.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/app_settings_service.h"
#include "services/plan_service.h"

#include <QStringBuilder>

namespace morvane {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QCoro::Task<bool> checkBannerEligibility(UiServices services, QString tag) {
    // The services outlive every page that asks.
    try {
        co_await services.appSettings.fetchSettings(true);
        const PlanStatus plan = co_await services.plans.getPlanStatus(true);
        const bool banner = services.appSettings.bannerEnabled();
        const bool eligible = plan.adsEnabled && banner;
        services.logger.log(tag % QStringLiteral(" ADS: plan=") % plan.planCode %
                            QStringLiteral(" planAds=") % boolText(plan.adsEnabled) %
                            QStringLiteral(" banner=") % boolText(banner) % QStringLiteral(" eligible=") %
                            boolText(eligible));
        co_return eligible;
    } catch (...) {
        services.logger.log(tag % QStringLiteral(" ADS: eligibility failed ") %
                            errorText(std::current_exception()));
    }
    co_return false;
}

} // namespace morvane
