#include "ui/screens/settings/settings_screen_state.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "platform/system_info.h"
#include "platform/url_launcher.h"
#include "services/plan_service.h"
#include "services/vpn_controller.h"
#include "ui/format.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace morvane {

SettingsScreenState::SettingsScreenState(UiServices services, Navigator& navigator, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator),
      m_autoReconnectEnabled(services.controller.alwaysAutoReconnectEnabled()) {
    connect(&navigator, &Navigator::openRequested, this, &SettingsScreenState::onOpened);
    connect(&navigator, &Navigator::closed, this, &SettingsScreenState::onClosed);
    connect(&navigator, &Navigator::replaceRootRequested, this, [this] { m_openPages = 0; });
    connect(&m_services.plans, &PlanService::planVersionChanged, this,
            &SettingsScreenState::onPlanVersionChanged);
    connect(&m_services.controller, &VpnController::changed, this, &SettingsScreenState::onControllerChanged);
}

QString SettingsScreenState::versionText() const {
    const PackageInfo& package = m_services.package;
    if (package.versionName.isEmpty())
        return QStringLiteral("Version");
    return QStringLiteral("Version ") + package.versionName + QLatin1Char('+') + package.buildNumber;
}

void SettingsScreenState::onOpened(Navigator::Page page) {
    if (page != Navigator::Page::Settings)
        return;
    ++m_openPages;
    const bool available = !m_services.logger.filePath().isEmpty();
    if (available != m_logFolderAvailable) {
        m_logFolderAvailable = available;
        emit logFolderAvailableChanged();
    }
    // A new page: nothing is known of the plan until it answers.
    setShowAutoReconnect(false);
    m_shownGeneration = m_planGeneration + 1;
    loadPlan(++m_planGeneration);
}

void SettingsScreenState::onClosed(Navigator::Page page) {
    if (page == Navigator::Page::Settings && m_openPages > 0)
        --m_openPages;
}

void SettingsScreenState::onPlanVersionChanged() {
    if (isShown())
        loadPlan(++m_planGeneration);
}

void SettingsScreenState::onControllerChanged() {
    const bool enabled = m_services.controller.alwaysAutoReconnectEnabled();
    if (enabled == m_autoReconnectEnabled)
        return;
    m_autoReconnectEnabled = enabled;
    emit autoReconnectEnabledChanged();
}

QCoro::Task<> SettingsScreenState::loadPlan(quint64 generation) {
    QPointer<SettingsScreenState> self(this);
    bool paid = false;
    try {
        const PlanStatus status = co_await m_services.plans.getPlanStatus(true);
        paid = format::isPaidPlan(status.planCode);
    } catch (...) {
        paid = false; // a failed request hides the switch and says nothing
    }
    if (!self || generation < m_shownGeneration || !isShown())
        co_return;
    m_shownGeneration = generation;
    setShowAutoReconnect(paid);
}

void SettingsScreenState::setShowAutoReconnect(bool show) {
    if (show == m_showAutoReconnect)
        return;
    m_showAutoReconnect = show;
    emit showAutoReconnectChanged();
}

void SettingsScreenState::setAutoReconnectEnabled(bool enabled) {
    m_services.controller.setAlwaysAutoReconnectEnabled(enabled);
    // The switch follows the controller, which may not have changed (the same value again).
    onControllerChanged();
}

void SettingsScreenState::openPlans() {
    m_navigator.open(Navigator::Page::Plans);
}
void SettingsScreenState::openPrivacy() {
    m_navigator.open(Navigator::Page::Privacy);
}
void SettingsScreenState::openSupport() {
    m_navigator.open(Navigator::Page::Support);
}
void SettingsScreenState::openAbout() {
    m_navigator.open(Navigator::Page::About);
}

void SettingsScreenState::rateApp() {
    m_services.urlLauncher.open(QUrl(m_services.config.storeUrl));
}

void SettingsScreenState::openLogFolder() {
    const QString file = m_services.logger.filePath();
    if (file.isEmpty())
        return;
    m_services.urlLauncher.openFolder(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

} // namespace morvane
