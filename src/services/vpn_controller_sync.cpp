// Start-up, automatic reconnection after a network loss, and keeping the state in step with the
// engine, the signed-in identity and the plan.
#include "core/error.h"
#include "core/logger.h"
#include "platform/connectivity_monitor.h"
#include "platform/preferences.h"
#include "services/auth_service.h"
#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_repository.h"
#include "services/vpn_controller.h"
#include "services/vpn_engine.h"

#include <QStringBuilder>
#include <algorithm>
#include <chrono>

namespace morvane {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QCoro::Task<> VpnController::init() {
    QPointer<VpnController> self(this);
    m_reconnect.restore();
    m_tracker.restoreRewardReconnectRequired();

    co_await loadDefaultServer();
    if (!self)
        co_return;
    m_engine.initialize();
    co_await takeOverLeftoverBlock();
    if (!self)
        co_return;
    co_await refreshPlanPremiumState(false);
    if (!self)
        co_return;
    co_await syncNativeVpnState();
    if (!self || m_disposed)
        co_return;

    QObject::disconnect(m_authSubscription);
    m_authSubscription =
        QObject::connect(&m_auth, &AuthService::authVersionChanged, this, [this] { handleAuthChanged(); });
    startConnectivityMonitor();
    notify();
}

// A block found at the start was left by a run that ended without a disconnect (killed, or the
// computer turned off): the VPN is still meant to be on. It is this client's to keep or lift, unless
// another client of this data folder runs and holds it.
QCoro::Task<> VpnController::takeOverLeftoverBlock() {
    QPointer<VpnController> self(this);
    // No answer counts as no block. m_blockHeld is looked at after the wait, because a connect may
    // have set up its own block meanwhile, and that one must not be marked as left over.
    const std::optional<bool> found = co_await m_killSwitch.findBlock();
    if (!self || !found.value_or(false) || m_blockHeld)
        co_return;
    // The claim must succeed before the block is adopted: without it, this client would take
    // charge of a block that another client still relies on.
    if (!m_engine.claim()) {
        m_logger.log(QStringLiteral("KILL SWITCH: the block belongs to the client that runs the tunnel: ") +
                     m_engine.engineLastError());
        co_return;
    }
    m_killSwitch.adopt();
    m_blockHeld = true;
    m_leftoverBlock = true;
    m_logger.log(QStringLiteral("KILL SWITCH: a block of an earlier run holds; reconnect or disconnect to lift it"));
    notify();
}

void VpnController::markAutoReconnectConnected() {
    m_reconnect.markConnected(m_hasPremiumPlan);
}

void VpnController::setAlwaysAutoReconnectEnabled(bool enabled) {
    m_reconnect.setEnabled(enabled);
    notify();
}

void VpnController::startConnectivityMonitor() {
    // The old subscription is dropped so that a second call does not handle each change twice, and
    // the new one stands before start(), so a change reported from within start() is heard.
    QObject::disconnect(m_connectivitySubscription);
    m_connectivitySubscription =
        QObject::connect(&m_connectivity, &ConnectivityMonitor::connectivityChanged, this,
                         [this](const QStringList& kinds) { onConnectivityChanged(kinds); });
    m_connectivity.start();
}

void VpnController::onConnectivityChanged(const QStringList& kinds) {
    const bool hasNetwork = std::any_of(kinds.begin(), kinds.end(),
                                        [](const QString& kind) { return kind != QLatin1String("none"); });
    m_logger.log(QStringLiteral("AUTO RECONNECT: connectivity changed hasNetwork=") + boolText(hasNetwork));
    if (hasNetwork) {
        scheduleAutoReconnect();
        return;
    }
    if (isConnected() && m_reconnect.eligible() && !m_reconnect.manualDisconnect()) {
        m_reconnect.setNetworkLost(true);
        m_engineStoppedText.clear();
        setConnectionStatus(QStringLiteral("Internet connection lost. Waiting to reconnect..."));
    }
}

void VpnController::scheduleAutoReconnect() {
    milliseconds delay{0};
    const bool connectionDown = (!isConnected() || m_reconnect.networkLost()) && !isConnecting();
    const AutoReconnect::Decision decision = m_reconnect.schedule(
        m_hasPremiumPlan, connectionDown, [this] { autoReconnectAttempt(); }, &delay);
    if (decision == AutoReconnect::Decision::GaveUp) {
        m_logger.log(QStringLiteral("AUTO RECONNECT: max attempts reached"));
        emit autoReconnectGaveUp();
        return;
    }
    if (decision != AutoReconnect::Decision::Scheduled)
        return;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
    const QString cause =
        m_engineStoppedText.isEmpty() ? QStringLiteral("Internet restored.") : m_engineStoppedText;
    setConnectionStatus(seconds == 0
                            ? cause + QStringLiteral(" Reconnecting...")
                            : QString(cause % u" Reconnecting in " % QString::number(seconds) % u"s..."));
}

QCoro::Task<> VpnController::autoReconnectAttempt() {
    QPointer<VpnController> self(this);
    // The user disconnected, or turned the switch off, while the old connection was closing or the
    // catalogue was read: nothing connects behind their back.
    const quint64 round = m_reconnect.round();
    const auto calledOff = [&] {
        if (m_reconnect.round() == round)
            return false;
        m_logger.log(QStringLiteral("AUTO RECONNECT: called off while the attempt was prepared"));
        return true;
    };
    bool prepared = false;
    try {
        if (isConnected() && m_reconnect.networkLost()) {
            co_await disconnect(false, QStringLiteral("network_change"));
            if (!self || calledOff())
                co_return;
        }
        co_await restoreLastConnectedServer();
        if (!self || calledOff())
            co_return;
        prepared = true;
    } catch (...) {
        if (!self)
            co_return;
        m_logger.log(QStringLiteral("AUTO RECONNECT ERROR: ") + errorText(std::current_exception()));
    }
    if (prepared) {
        co_await connectInternal(true);
        if (!self)
            co_return;
        if (isConnected())
            m_reconnect.setNetworkLost(false);
    }
    m_reconnect.attemptEnded();
    if (!isConnected() && !m_reconnect.manualDisconnect())
        scheduleAutoReconnect();
}

// Without a stored id, or when the catalogue no longer lists it, the selected server stays as it
// is. Errors from reading the catalogue pass to the caller: autoReconnectAttempt gives up this
// try, syncNativeVpnState carries on with the current selection.
QCoro::Task<> VpnController::restoreLastConnectedServer() {
    QPointer<VpnController> self(this);
    const std::optional<qint64> lastId = m_preferences.getInt(Keys::lastConnectedServerId);
    if (!lastId)
        co_return;
    const QList<VpnServer> servers = co_await m_servers.getServers(true);
    if (!self)
        co_return;
    for (const VpnServer& server : servers) {
        if (server.id == *lastId) {
            m_selectedServer = server;
            saveSelectedServer(server);
            co_return;
        }
    }
}

QCoro::Task<> VpnController::syncNativeVpnState() {
    // While a disconnect has yet to stop its tunnel, a running engine is that tunnel on its way out.
    if (isConnecting() || m_disconnectsPending > 0)
        co_return;
    QPointer<VpnController> self(this);
    const bool running = m_engine.isRunning();
    m_logger.log(QStringLiteral("VPN STATE SYNC: nativeRunning=") % boolText(running) % u" appConnected=" %
                 boolText(isConnected()));

    if (running && !isConnected()) {
        try {
            co_await restoreLastConnectedServer();
        } catch (...) {
            if (self)
                m_logger.log(QStringLiteral("VPN STATE SYNC: restore last server failed: ") +
                             errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        // A connect or another restore may have begun while the catalogue was read.
        if (isConnecting() || isConnected() || m_disconnectsPending > 0 || !m_engine.isRunning())
            co_return;
        if (!m_preferences.contains(Keys::connectStartedAt))
            m_preferences.setInt(Keys::connectStartedAt, m_clock.nowMs());

        m_reconnect.tunnelTakenOver();
        m_connectedProtocol = QStringLiteral("vless");
        m_connectedPort = m_selectedServer.ports.isEmpty() ? 443 : int(m_selectedServer.ports.first());
        m_connectedEndpointName = m_selectedServer.endpoints.isEmpty()
                                      ? QStringLiteral("vless:") + QString::number(m_connectedPort)
                                      : m_selectedServer.endpoints.first().displayName();
        m_connectedHost =
            m_selectedServer.endpoints.isEmpty() ? m_selectedServer.host : m_selectedServer.endpoints.first().host;
        m_leftoverBlock = false; // the tunnel it was kept for runs
        m_statusMessage = QStringLiteral("Connected via ") % m_selectedServer.serverName % u" (restored)";
        m_engineStoppedText.clear();
        const quint64 epoch = enterPhase(Phase::OpeningSession, true);

        m_tracker.resumeStoredSession(m_selectedServer.id);

        // The block goes around the tunnel found running as around one this run started: the
        // block rule puts it there (enterPhase above).
        co_await resetTrafficStatsBaseline();
        if (!self || !stillCurrent(epoch))
            co_return;
        co_await m_tracker.resetUsageTrackingBaseline();
        if (!self || !stillCurrent(epoch))
            co_return;
        enterPhase(Phase::Connected);
        m_tracker.startTimer();
        notify();
        co_return;
    }

    if (!running && isConnected()) {
        forgetLostTunnel();
        m_statusMessage = QStringLiteral("Disconnected");
        notify();
    }
}

void VpnController::forgetLostTunnel() {
    enterPhase(Phase::Dropped, true);
    m_tracker.stopTimer();
    m_tracker.forgetLostSession();
    resetLiveStats();
    clearEndpoint();
}

// sing-box ended by itself (a crash, a kill): the tunnel is gone now, not at the next state check.
// The user is told that their traffic no longer goes through it, and an eligible connection comes
// back as after a network loss: a dead engine is a lost connection too.
void VpnController::engineStoppedByItself(int exitCode) {
    m_logger.log(QStringLiteral("VPN STATE SYNC: sing-box exited by itself code=") %
                 QString::number(exitCode) % u" appConnected=" % boolText(isConnected()));
    switch (m_phase) {
    case Phase::StartingEngine:
    case Phase::Securing:
        // The tunnel this attempt is starting is gone: the attempt fails when it resumes.
        m_tunnelLostIn = m_attempt;
        return;
    case Phase::OpeningSession:
    case Phase::Connected:
        break;
    default:
        return; // no tunnel of this client's was meant to run
    }
    forgetLostTunnel();
    m_lastDisconnectReason = QStringLiteral("network_change");
    m_engineStoppedText =
        m_blockHeld ? QStringLiteral("The VPN engine stopped unexpectedly (exit code %1). %2.")
                          .arg(exitCode)
                          .arg(KillSwitch::blockedText())
                    : QStringLiteral("The VPN engine stopped unexpectedly (exit code %1). Your traffic is no "
                                     "longer protected by the VPN.")
                          .arg(exitCode);
    m_statusMessage = m_engineStoppedText;
    // Without a network the reconnect waits for its return, as after any network loss.
    if (!m_reconnect.networkLost())
        scheduleAutoReconnect();
    if (!m_reconnect.pending())
        notify();
}

void VpnController::handleAuthChanged() {
    if (isConnecting())
        return;
    if (m_sessionOpeningEpoch && stillCurrent(*m_sessionOpeningEpoch)) {
        // The connect's session may be opening under the old sign-in: re-bind once it is open.
        m_authChangedWhileOpening = true;
        return;
    }
    syncSessionAfterAuthChange();
}

QCoro::Task<> VpnController::syncSessionAfterAuthChange() {
    if (m_authSyncInProgress || isConnecting())
        co_return;
    m_authSyncInProgress = true;
    QPointer<VpnController> self(this);
    try {
        if (!isConnected()) {
            co_await syncNativeVpnState();
            if (!self)
                co_return;
            if (!isConnected()) {
                m_authSyncInProgress = false;
                co_return;
            }
        }

        m_logger.log(QStringLiteral("SESSION AUTH SYNC: auth changed while VPN connected"));
        const quint64 epoch = m_attempt;
        const QString keptStatus = m_statusMessage;
        setConnectionStatus(QStringLiteral("Updating account session..."));

        // A disconnect that is still ending the session tracked now (a newer connection came up
        // meanwhile, and the service opened none for it) has sent its last report and its end:
        // the session is left to it, and only the new connection gets a session. A disconnect
        // that comes meanwhile leaves the session to this re-binding.
        const SessionTracker::Closing closing = m_tracker.beginClosing();
        co_await m_tracker.closeForRebinding(closing, QStringLiteral("auth_changed"));
        if (!self)
            co_return;

        if (isConnected() && stillCurrent(epoch)) {
            const bool opened = co_await m_tracker.startSessionTracking(
                m_selectedServer.id, m_connectedProtocol, m_connectedPort, epoch);
            if (!self)
                co_return;
            m_logger.log(opened ? QStringLiteral("SESSION AUTH SYNC: rebound to current auth")
                                : QStringLiteral("SESSION AUTH SYNC: failed to start replacement session"));
        }
        // A disconnect during the re-binding has set its own status; leave it.
        if (stillCurrent(epoch))
            m_statusMessage = m_connectedEndpointName.isEmpty()
                                  ? keptStatus
                                  : QStringLiteral("Connected via ") + m_connectedEndpointName;
        notify();
        m_authSyncInProgress = false;
    } catch (...) {
        if (!self)
            co_return;
        m_logger.log(QStringLiteral("SESSION AUTH SYNC: failed ") + errorText(std::current_exception()));
        m_authSyncInProgress = false;
    }
}

// A failed request is logged further down and not thrown, so the caller cannot tell it from a plan
// that has not changed.
QCoro::Task<> VpnController::refreshPlanState() {
    co_await refreshPlanPremiumState(true);
}

QCoro::Task<> VpnController::refreshPlanPremiumState(bool force) {
    QPointer<VpnController> self(this);
    const bool hadPremium = m_hasPremiumPlan;
    const bool hadReward = m_tracker.planRewardEnabled();
    try {
        const PlanStatus plan = co_await m_plans.getPlanStatus(force);
        if (!self)
            co_return;
        m_hasPremiumPlan = isPremiumPlan(plan.planCode);
        m_tracker.setPlanRewardEnabled(plan.rewardEnabled);
        if (!m_hasPremiumPlan) {
            m_reconnect.markNotEligible();
        }
        if (m_hasPremiumPlan != hadPremium || m_tracker.planRewardEnabled() != hadReward)
            notify();
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("AUTO RECONNECT: plan refresh failed: ") +
                         errorText(std::current_exception()));
    }
}

} // namespace morvane
