#include "ui/screens/premium/plan_overview.h"

#include "core/app_config.h"
#include "models/app_notification.h"
#include "platform/url_launcher.h"
#include "services/auth_service.h"
#include "services/plan_service.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QUrl>
#include <QVariantMap>

namespace morvane {

PlanOverview::PlanOverview(Services services, Navigator& navigator, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator),
      m_planLoader(new PlanLoader(services.plans, this)) {
    connect(m_planLoader, &PlanLoader::answered, this, &PlanOverview::updateCard);
    m_card = card();
}

Tone::Value PlanOverview::toneOf(const QString& planCode) {
    switch (planKindOf(planCode)) {
    case PlanKind::Plus:
        return Tone::PlanPlus;
    case PlanKind::Pro:
        return Tone::PlanPro;
    case PlanKind::Ultra:
        return Tone::PlanUltra;
    case PlanKind::Free:
        return Tone::PlanFree;
    case PlanKind::Other:
        break;
    }
    return Tone::PlanOther;
}

PlanOverview::Card PlanOverview::card() const {
    const std::optional<AuthUser>& user = m_services.auth.currentUser();
    const std::optional<PlanStatus>& plan = m_planLoader->status();
    Card view;
    view.guest = !user || !user->isRegistered();
    view.planCode = plan         ? plan->planCode
                    : view.guest ? QStringLiteral("guest")
                                 : QStringLiteral("free");
    view.paid = isPaidPlan(view.planCode);
    view.tone = toneOf(view.planCode);
    view.title = view.paid ? plan->planName.toUpper() + QStringLiteral(" Active")
                           : QStringLiteral("Your VPN Plan");
    if (view.guest)
        view.subtitle = QStringLiteral("Login to sync your account and plan status.");
    else if (view.paid)
        view.subtitle = QStringLiteral("Current package expires: ") + format::premiumExpiry(plan->expiryDate);
    else
        view.subtitle = QStringLiteral("You are currently using the free plan.");
    return view;
}

void PlanOverview::updateCard() {
    const Card view = card();
    if (view == m_card)
        return;
    m_card = view;
    emit cardChanged();
}

QVariantList PlanOverview::planCards() const {
    const auto plan = [](Tone::Value tone, const char* code, const QString& name, const QString& description,
                         const QStringList& features) {
        return QVariantMap{{QStringLiteral("tone"), QVariant::fromValue(tone)},
                           {QStringLiteral("code"), QString::fromLatin1(code)},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("features"), features}};
    };
    return {
        plan(Tone::PlanPlus, "PLUS", Texts::planPlusName(), Texts::planPlusDescription(),
             {Texts::planFeatureNoAds(), Texts::planFeatureHigherDataLimit(), Texts::planFeatureTwoDevices(),
              Texts::planFeatureAutoReconnect()}),
        plan(Tone::PlanPro, "PRO", Texts::planProName(), Texts::planProDescription(),
             {Texts::planFeatureUnlimitedData(), Texts::planFeatureNoAds(), Texts::planFeatureTwoDevices(),
              Texts::planFeatureAutoReconnect()}),
        plan(Tone::PlanUltra, "ULTRA", Texts::planUltraName(), Texts::planUltraDescription(),
             {Texts::planFeatureUnlimitedData(), Texts::planFeatureNoAds(), Texts::planFeatureThreeDevices(),
              Texts::planFeaturePrioritySupport()}),
    };
}

void PlanOverview::start() {
    if (m_started)
        return;
    m_started = true;
    connect(&m_services.auth, &AuthService::authVersionChanged, this, &PlanOverview::refresh);
    connect(&m_services.plans, &PlanService::planVersionChanged, this, &PlanOverview::refresh);
    refresh();
}

void PlanOverview::refresh() {
    // The identity is read afresh at once; the status follows when it answers.
    updateCard();
    m_planLoader->load();
}

void PlanOverview::openAddress(const QString& address) {
    // The launcher's answer is not used: a link that cannot be opened does nothing visible.
    m_services.urlLauncher.open(QUrl(address));
}

void PlanOverview::openWebsite() {
    openAddress(m_services.config.websiteUrl);
}
void PlanOverview::openFacebook() {
    openAddress(m_services.config.facebookUrl);
}
void PlanOverview::openSupport() {
    openAddress(m_services.config.supportUrl);
}

void PlanOverview::openLogin() {
    // Fetched again once the sign-in page has closed, whatever its result.
    if (PageState* page = m_navigator.open(Navigator::Page::Login))
        connect(page, &PageState::finished, this, &PlanOverview::refresh);
}

} // namespace morvane
