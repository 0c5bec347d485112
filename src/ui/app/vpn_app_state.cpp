#include "ui/app/vpn_app_state.h"

#include "app/app_lifecycle.h"
#include "app/remote_refresh.h"
#include "core/error.h"
#include "core/logger.h"
#include "services/auth_service.h"
#include "services/force_update_service.h"
#include "services/notification_service.h"
#include "services/plan_service.h"
#include "services/vpn_controller.h"
#include "ui/app/closing_state.h"
#include "ui/dialogs/gate_presenter.h"
#include "ui/overlays.h"

#include <QPointer>
#include <utility>

namespace morvane {

VpnAppState::VpnAppState(Services services, GateDialogs& dialogs, MessageBar& messages, Overlays& overlays,
                         QObject* parent)
    : QObject(parent), m_services(services), m_overlays(overlays),
      m_presenter(std::make_unique<GatePresenter>(dialogs, messages, [this] { return rootShown(); })) {
    QPointer<VpnAppState> self(this);
    m_services.lifecycle.addBeforeCleanup([self] {
        if (self)
            self->onExitCleanupStarted();
    });
    connect(&m_services.lifecycle, &AppLifecycle::backendCallsSkippedChanged, this, &VpnAppState::closingChanged);
}

QString VpnAppState::closingText() {
    return AppLifecycle::endingSessionText();
}

// A change of the skipped flag is forwarded as `closingChanged` by the connection made in the
// constructor, so bindings to this value are read again when the user stops waiting.
bool VpnAppState::canQuitNow() const {
    return m_closing && !m_services.lifecycle.backendCallsSkipped() && !m_services.lifecycle.cleanupFinished();
}

VpnAppState::~VpnAppState() {
    dispose();
}

void VpnAppState::start() {
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_authConnection =
        connect(&m_services.auth, &AuthService::authVersionChanged, this, &VpnAppState::handleAuthChanged);
    if (m_closing)
        return; // the clean-up began before the window was up: no timers any more
    // This stamp is what the resume rule measures from. It stays empty when the clean-up came
    // first, as no timers were started.
    m_timersStartedAtMs = m_services.clock.nowMs();
    startPresenceHeartbeat();
    startPlanSync();
    startForceUpdateChecks();
}

// The destructor calls this too, so an earlier explicit call must leave nothing to do the second
// time.
void VpnAppState::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    cancelTimers();
    disconnect(m_authConnection);
}

void VpnAppState::startPresenceHeartbeat() {
    m_presenceTimer.reset();
    AuthService& auth = m_services.auth;
    auth.markPresenceOnline(); // presence is only sent for a registered user; the service decides
    m_presenceTimer = m_services.clock.periodic(kPresencePeriod, [&auth] { auth.markPresenceOnline(); });
}

void VpnAppState::startPlanSync() {
    m_planTimer.reset();
    m_planTimer = m_services.clock.periodic(kPlanSyncPeriod, [this] {
        if (rootShown())
            syncPlan();
    });
}

void VpnAppState::startForceUpdateChecks() {
    m_updateTimer.reset();
    m_updateTimer = m_services.clock.periodic(kUpdateCheckPeriod, [this] { checkForceUpdate(); });
}

void VpnAppState::cancelTimers() {
    m_presenceTimer.reset();
    m_planTimer.reset();
    m_updateTimer.reset();
    m_resumeSettle.reset();
}

QCoro::Task<> VpnAppState::syncPlan() {
    // Taken before the wait so that the catch block can log without going through `this` once the
    // coroutine has been resumed.
    Logger& logger = m_services.logger;
    try {
        co_await m_services.controller.refreshPlanState();
    } catch (...) {
        logger.log(QStringLiteral("PLAN SYNC ERROR: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> VpnAppState::checkForceUpdate() {
    if (!rootShown())
        co_return;
    // The first check of a run is the splash's; this one never shows an error message.
    co_await m_services.forceUpdate.check(m_presenter.get(), false);
}

void VpnAppState::handleAuthChanged() {
    m_services.notifications.refreshBadge();
    m_services.plans.invalidateCache();
    refreshRemoteAds(true, QStringLiteral("AUTH SETTINGS REFRESH ERROR: "));
}

QCoro::Task<> VpnAppState::refreshRemoteAds(bool force, QString failurePrefix) {
    Logger& logger = m_services.logger;
    try {
        co_await m_services.remoteRefresh.refreshRemoteAds(force);
    } catch (...) {
        logger.log(failurePrefix + errorText(std::current_exception()));
    }
    // Every value the window shows notifies on its own: nothing to rebuild.
}

void VpnAppState::setWindowCovered(bool covered) {
    if (std::exchange(m_windowCovered, covered) != covered)
        emit windowCoveredChanged();
}

void VpnAppState::setWindowActive(bool active) {
    if (active == m_windowActive)
        return;
    m_windowActive = active;
    if (!active) {
        // Dropping the pending timer is what filters focus flicks: a window active for only 400 ms
        // never reaches the callback below.
        m_resumeSettle.reset();
        return;
    }
    if (!rootShown() || m_closing)
        return;
    m_resumeSettle = m_services.clock.singleShot(kResumeSettle, [this] {
        m_resumeSettle.reset();
        const qint64 now = m_services.clock.nowMs();
        // With timers started at 100000 ms, a callback at 129999 ms is dropped (29999 < 30000),
        // while one at 130000 ms resumes.
        if (m_timersStartedAtMs && now - *m_timersStartedAtMs < kResumeMinInterval.count())
            return;
        resume();
    });
}

void VpnAppState::resume() {
    // The stamp is renewed with the timers, so another activation shortly after this resume is
    // dropped as well.
    m_timersStartedAtMs = m_services.clock.nowMs();
    startPresenceHeartbeat();
    startPlanSync();
    startForceUpdateChecks();
    // The update timer just restarted fires only after a full period of 900 s, so the check is
    // also started directly.
    checkForceUpdate();
    m_services.plans.invalidateCache();
    m_services.controller.refreshPlanState();
    m_services.controller.syncNativeVpnState();
    m_services.notifications.refreshBadge();
    refreshRemoteAds(false, QStringLiteral("APP SETTINGS REFRESH ERROR: "));
}

void VpnAppState::detached() {
    cleanupBeforeExit();
}

void VpnAppState::requestClose() {
    m_services.lifecycle.onWindowClose();
}

void VpnAppState::quitNow() {
    if (m_closing)
        m_services.lifecycle.skipBackendCalls();
}

QCoro::Task<> VpnAppState::cleanupBeforeExit() {
    return m_services.lifecycle.cleanupBeforeExit();
}

void VpnAppState::onExitCleanupStarted() {
    cancelTimers();
    if (m_closing)
        return;
    m_closing = true;
    emit closingChanged();
    m_overlays.open(Overlays::Kind::Closing, new ClosingState(*this));
}

} // namespace morvane
