/*
 * Works out whether a page may show a banner. refresh() numbers a new check, which awaits the
 * settings and then the plan in a free coroutine. The stored answer stays in place meanwhile, and
 * eligibleChanged() is emitted only when it flips.
 */
#include "ui/banner_eligibility.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/app_settings_service.h"
#include "services/plan_service.h"

#include <QPointer>
#include <QStringBuilder>

namespace morvane {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Both parameters are taken by value, so the coroutine frame holds its own copies and doesn't need
// the slot while suspended.
QCoro::Task<bool> checkBannerEligibility(BannerSlot::Services services, QString tag) {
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

} // namespace

BannerSlot::BannerSlot(Services services, QString tag, QObject* parent)
    : QObject(parent), m_services(services), m_tag(std::move(tag)) {}

void BannerSlot::refresh() {
    check(++m_generation);
}

QCoro::Task<> BannerSlot::check(quint64 generation) {
    QPointer<BannerSlot> self(this);
    const bool eligible = co_await checkBannerEligibility(m_services, m_tag);
    // `self` is tested first because the slot may be destroyed during the await. After two quick
    // refreshes, the check holding 1 finds m_generation at 2 and leaves.
    if (!self || generation != m_generation || eligible == m_eligible)
        co_return;
    m_eligible = eligible;
    emit eligibleChanged();
}

} // namespace morvane
