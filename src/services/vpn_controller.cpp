/*
 * Runs the VPN connection: it chooses a server and endpoint, arms the firewall block, starts
 * sing-box, opens the session and undoes all this on disconnect. The work is done in coroutines
 * that can overlap, so m_attempt numbers each connect and disconnect, and a coroutine that wakes
 * up compares its own number with it before touching shared state. A QPointer to the controller is
 * checked as well, since the object may be destroyed during a wait. m_phase holds the current
 * step, and entering a phase also re-checks the firewall block.
 */
#include "services/vpn_controller.h"

#include "core/error.h"
#include "core/logger.h"
#include "platform/connectivity_monitor.h"
#include "platform/preferences.h"
#include "services/auth_service.h"
#include "services/connection_limits.h"
#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_repository.h"
#include "services/session_tracker.h"
#include "services/traffic_stats_service.h"
#include "services/vpn_engine.h"

#include <QStringBuilder>
#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>

namespace morvane {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// trackedConnection() runs while the members are still being set up, which works because it only
// builds lambdas that capture `this` and reads no member itself.
VpnController::VpnController(Clock& clock, Logger& logger, Preferences& preferences, AuthService& auth,
                             PlanService& plans, ServerRepository& servers, SessionService& sessions,
                             VpnEngine& engine, TrafficStatsService& traffic,
                             ConnectivityMonitor& connectivity, ServerLatencyService& latency,
                             KillSwitch& killSwitch, QObject* parent)
    : QObject(parent), m_clock(clock), m_logger(logger), m_preferences(preferences), m_auth(auth),
      m_plans(plans), m_servers(servers), m_engine(engine), m_traffic(traffic), m_connectivity(connectivity),
      m_latency(latency), m_killSwitch(killSwitch), m_reconnect(clock, preferences),
      m_tracker(clock, logger, preferences, plans, sessions, traffic, trackedConnection()) {
    // The engine is held by reference and keeps this handler, so the QPointer guards against an
    // exit reported after the controller is gone.
    m_engine.setUnexpectedExitHandler([self = QPointer<VpnController>(this)](int exitCode) {
        if (self)
            self->engineStoppedByItself(exitCode);
    });
    QObject::connect(&m_tracker, &SessionTracker::changed, this, [this] { notify(); });
    // Each change of the firewall that ends may have left the block short of what the switch asks.
    QObject::connect(&m_killSwitch, &KillSwitch::armedChanged, this, [this] { applyBlockRule(); });
}

VpnController::~VpnController() = default;

// The tracker's way back into the controller. It asks for the current attempt number to notice
// that its session has been replaced, and a limit it finds ends the connection through a
// disconnect that is not manual.
SessionTracker::Connection VpnController::trackedConnection() {
    SessionTracker::Connection connection;
    connection.current = [this] { return m_attempt; };
    connection.readSpeeds = [this] { return updateTrafficStats(m_attempt); };
    connection.endForLimit = [this](QString reason) { return disconnect(false, std::move(reason)); };
    connection.lastEndReason = [this] { return m_lastDisconnectReason; };
    return connection;
}

// The choice before a catalogue has been loaded. It is given no endpoints here, so connecting
// relies on the catalogue: with the region empty, regionKey() yields "singapore" from the country
// and serverWithFreshEndpoints() can pick a server there.
VpnServer VpnController::builtInDefaultServer() {
    VpnServer server;
    server.id = 0;
    server.serverName = QStringLiteral("Singapore");
    server.country = QStringLiteral("Singapore");
    server.region = QString();
    server.flag = QString::fromUtf8("🇸🇬");
    server.vpnTypes = {QStringLiteral("vless")};
    server.ports = {443};
    server.priorityOrder = 999;
    server.status = QStringLiteral("ACTIVE");
    server.loadPercent = 0;
    server.onlineUsers = 0;
    server.healthStatus = QStringLiteral("unknown");
    server.ping = QStringLiteral("-- ms");
    return server;
}

// Silent after dispose(), so coroutines that finish late can still call it.
void VpnController::notify() {
    if (!m_disposed)
        emit changed();
}

void VpnController::clearRewardReconnectRequired() {
    m_tracker.clearRewardReconnectRequired();
}

void VpnController::setConnectionStatus(const QString& text) {
    m_statusMessage = text;
    notify();
}

void VpnController::clearEndpoint() {
    m_connectedProtocol.clear();
    m_connectedPort = 0;
    m_connectedEndpointName.clear();
    m_connectedHost.clear();
}

// ---- Connect and disconnect -------------------------------------------------------------------

QCoro::Task<> VpnController::connect() {
    co_await connectInternal(false);
}

// One whole connection attempt, from the plan check to the open session. Steps that fail throw,
// and the code after the try block turns that into the status text. A step that finds the attempt
// replaced returns without touching the state, which by then belongs to the newer operation.
QCoro::Task<> VpnController::connectInternal(bool automatic) {
    m_logger.log(automatic ? QStringLiteral("AUTO RECONNECT START")
                           : QStringLiteral("CONNECT BUTTON PRESSED"));
    if (isConnecting())
        co_return;

    QPointer<VpnController> self(this);
    // Stays 0 until this attempt has entered its first phase; the failure handling below relies on
    // that.
    quint64 epoch = 0;
    // A disconnect (or another connect) that runs while this sequence waits ends it here, silently:
    // the state already says what that other operation decided.
    const auto abandoned = [&] {
        if (!self)
            return true;
        if (stillCurrent(epoch))
            return false;
        m_logger.log(
            QStringLiteral("CONNECT CANCELLED: the connection was ended or replaced while connecting"));
        return true;
    };

    std::exception_ptr failure;
    try {
        if (isConnected()) {
            // The reason "network_change" keeps the firewall block in place between the old tunnel
            // and the new one.
            const std::optional<quint64> replaced = co_await closeForReplacement(QStringLiteral("network_change"));
            if (!self || !replaced)
                co_return;
        }

        clearEndpoint();
        m_lastConnectError.clear();
        m_statusMessage = QStringLiteral("Preparing connection...");
        // Takes a new attempt number, so coroutines still waiting on behalf of an older one find
        // themselves out of date.
        epoch = enterPhase(Phase::Preparing, true);
        notify();

        std::optional<PlanStatus> fetched;
        // The failure is held back as an empty value so that abandoned() is asked first: an
        // attempt the user has already cancelled must not end in an error message.
        try {
            fetched = co_await m_plans.getPlanStatus(true);
        } catch (...) {
            fetched.reset();
        }
        if (abandoned())
            co_return;
        if (!fetched)
            throw Error(QStringLiteral(
                "Could not verify package status. Please check your connection and try again."));
        const PlanStatus plan = *fetched;
        if (!plan.canConnect) {
            throw Error(plan.blockReason && !plan.blockReason->isEmpty()
                            ? *plan.blockReason
                            : QStringLiteral("Your plan cannot connect right now"));
        }
        if (!isPremiumPlan(plan.planCode))
            throw Error(QStringLiteral(
                "Windows app is available for paid users only. Please upgrade to Plus, Pro, or Ultra."));
        m_hasPremiumPlan = true;
        m_tracker.setPlanRewardEnabled(plan.rewardEnabled);

        // May return another server of the same region. The result stays local until the tunnel is
        // up, so a failed attempt leaves the user's selection unchanged.
        const VpnServer server = co_await serverWithFreshEndpoints(m_selectedServer);
        if (abandoned())
            co_return;

        const bool connected = co_await tryConnectServer(server, epoch);
        if (abandoned())
            co_return;
        // A cancelled attempt also returns false, but the check above has already left for it, so
        // m_lastConnectError holds a real failure here.
        if (!connected)
            throw Error(m_lastConnectError);

        m_selectedServer = server;
        saveSelectedServer(server);
        saveLastConnectedServer(server);
        markAutoReconnectConnected();
        // Held when it is wanted now: the switch may have been turned off while connecting.
        m_blockHeld = m_blockHeld || m_killSwitch.enabled();
        m_leftoverBlock = false;
        m_tracker.setLimits(ConnectionLimits::fromPlan(plan, m_tracker.planRewardEnabled()));
        m_preferences.setInt(Keys::connectStartedAt, m_clock.nowMs());

        enterPhase(Phase::OpeningSession);
        m_tracker.dropRewardReconnectRequired();
        m_reconnect.connectionUp();
        m_engineStoppedText.clear();
        m_tracker.resetConnectedSeconds();
        // Marks the span in which the session is being opened. A sign-in change in this span is
        // noted in m_authChangedWhileOpening and dealt with once the session is open, rather than
        // in the middle of opening it.
        m_sessionOpeningEpoch = epoch;
        m_authChangedWhileOpening = false;
        notify();

        co_await m_clock.sleep(kSettleWait);
        if (abandoned())
            co_return;
        // Read after the settling wait and before the timer starts, so the first speed shown does
        // not include the traffic of the tunnel's start.
        co_await resetTrafficStatsBaseline();
        if (abandoned())
            co_return;
        co_await m_tracker.startSessionTracking(server.id, m_connectedProtocol, m_connectedPort, epoch);
        if (abandoned())
            co_return;
        m_sessionOpeningEpoch.reset();

        m_statusMessage = m_connectedEndpointName.isEmpty()
                              ? QString(QStringLiteral("Connected via ") % m_connectedProtocol % u':' %
                                        QString::number(m_connectedPort))
                              : QStringLiteral("Connected via ") + m_connectedEndpointName;
        // The timer starts only after the session is open and the phase is Connected, and this
        // order keeps its ticks away from a half-opened session.
        enterPhase(Phase::Connected);
        m_tracker.startTimer();
        notify();
        // The exchange clears the flag along with reading it, so one change leads to one sync.
        if (std::exchange(m_authChangedWhileOpening, false)) {
            m_logger.log(QStringLiteral("SESSION AUTH SYNC: the sign-in changed while the session opened"));
            syncSessionAfterAuthChange();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // With epoch 0 the failure came before this attempt had a number, so there is nothing to
    // compare and it is reported. Otherwise a newer operation owns the state and the failure is
    // dropped.
    if (!self || (epoch != 0 && !stillCurrent(epoch)))
        co_return;
    const QString text = errorText(failure);
    // Dropped means that there is no tunnel but the block still holds; Idle means that neither is
    // there.
    enterPhase(m_blockHeld ? Phase::Dropped : Phase::Idle);
    clearEndpoint();
    resetLiveStats();
    m_statusMessage = withoutFirstExceptionPrefix(text);
    notify();
    m_logger.log((automatic ? QStringLiteral("AUTO RECONNECT ERROR: ") : QStringLiteral("VPN Error: ")) +
                 text);
    // A block put in place for this attempt alone goes with it: the VPN was never on. One that held
    // before (a reconnect after a drop) stays until the user disconnects.
    if (!m_blockHeld)
        co_await m_killSwitch.lift();
}

// Ends the connection in a fixed order: the state changes at once, then the session's last report
// is sent, then the engine stops, and finally the lifting of the block is awaited. The user
// therefore sees "Disconnected" while the slow parts still run, and a new connect may begin during
// them.
QCoro::Task<> VpnController::disconnect(bool manual, std::optional<QString> reason) {
    QPointer<VpnController> self(this);
    const QString why =
        reason.value_or(manual ? QStringLiteral("user_disconnect") : QStringLiteral("network_change"));
    // A session that an earlier disconnect or a sign-in's re-binding is closing already is left to
    // it: a second last report would reach the backend after that session's end.
    const SessionTracker::Closing closing = m_tracker.beginClosing();
    // A session id can exist before the phase counts as connected, so either of the two is enough
    // to close the session, unless another operation is closing it already.
    const bool closeSession = !closing.elsewhere && (closing.sessionId.has_value() || isConnected());
    // Compared after the session's end. If it was 3 here and is 4 then, a newer connect has
    // started the engine in between and the running tunnel is not ours to stop.
    const quint64 enginesStartedBefore = m_engineStarts;
    ++m_disconnectsPending;
    // Raising the number here, before the first wait, is what cancels a connect in progress: at
    // its next check it finds itself out of date.
    const quint64 attempt = enterPhase(Phase::Disconnecting, true);
    m_lastDisconnectReason = why;
    // The block stays only across the disconnects that a new connect follows.
    const bool liftBlock = manual || (why != QLatin1String("network_change") && why != QLatin1String("smart_connect"));
    // Cleared before the phases that follow, so that the last one becomes Idle rather than Dropped
    // and the block rule does not arm again on account of a held block.
    if (liftBlock) {
        m_blockHeld = false;
        m_leftoverBlock = false;
    }

    m_tracker.stopTimer();
    m_reconnect.cancelWaiting();
    m_tracker.resetConnectedSeconds();
    clearEndpoint();
    m_statusMessage = QStringLiteral("Disconnected");
    m_engineStoppedText.clear();
    resetLiveStats();
    m_preferences.remove(Keys::connectStartedAt);
    if (manual) {
        m_tracker.dropRewardReconnectRequired();
        m_reconnect.markManualDisconnect();
    }
    notify();

    // The block goes while the service is told, not after it: the session's end can take long
    // (three tries), and the clean-up at exit may stop waiting for it. Nothing waits for the
    // firewall before the session's last report has taken the books of the session it closes.
    std::optional<QCoro::Task<QString>> lifting;
    // A QCoro task starts running when it is called, so the firewall is already being changed
    // while the session closes; only its completion is awaited further down.
    if (liftBlock)
        lifting.emplace(m_killSwitch.lift());

    if (closeSession) {
        // A failed session end is logged and no more, because the tunnel has to come down even
        // when the backend cannot be reached.
        try {
            co_await m_tracker.closeSession(closing, why);
            if (!self)
                co_return;
        } catch (...) {
            m_logger.log(QStringLiteral("VPN SESSION END ERROR: ") + errorText(std::current_exception()));
        }
    }
    // The session end can take long (three tries). A connect meanwhile has started a tunnel of its
    // own, which replaced this one: stopping now would take the new connection's tunnel down.
    if (m_engineStarts != enginesStartedBefore) {
        m_logger.log(QStringLiteral(
            "VPN DISCONNECT: the tunnel was replaced by a newer connection meanwhile; it stays up"));
    } else {
        co_await stopEngine();
        if (!self)
            co_return;
    }
    if (lifting) {
        co_await std::move(*lifting);
        if (!self)
            co_return;
    }
    --m_disconnectsPending;
    // If a connect or another disconnect has begun meanwhile, the phase is theirs and is left
    // alone.
    if (stillCurrent(attempt))
        enterPhase(m_blockHeld ? Phase::Dropped : Phase::Idle);
}

// The one place here that sets the phase. With `newAttempt` it also raises the attempt number; the
// steps within one attempt leave the number as it is. The returned number is what a coroutine
// keeps for its later checks.
quint64 VpnController::enterPhase(Phase next, bool newAttempt) {
    if (newAttempt)
        ++m_attempt;
    m_phase = next;
    // A tunnel that the block should go around may have come up, or the block may have gone.
    applyBlockRule();
    return m_attempt;
}

// Makes sure that a connected tunnel has the block around it whenever the switch is on or a block
// is held. It runs on each phase change and each change of the firewall, so it must be cheap and
// do nothing when the rule is already right.
void VpnController::applyBlockRule() {
    if (m_disposed || !isConnected() || m_connectedHost.isEmpty() || !(m_killSwitch.enabled() || m_blockHeld))
        return;
    if (m_killSwitch.willBlockAround(m_connectedHost, m_connectedPort))
        return;
    const QString tunnel = m_connectedHost + u':' + QString::number(m_connectedPort);
    // Arming the block can itself lead back here. Remembering the tunnel being armed keeps a
    // second request for the same host and port from starting.
    if (m_ruleArming == tunnel)
        return;
    m_ruleArming = tunnel;
    VpnEndpoint endpoint;
    endpoint.host = m_connectedHost;
    endpoint.port = m_connectedPort;
    // Not awaited, as this function is not a coroutine: the task goes on by itself and checks on
    // waking that the controller still exists.
    armForRule(endpoint, m_attempt);
}

// The waiting half of applyBlockRule(). It takes the endpoint by value, because the connected host
// and port may be cleared while the firewall is being changed.
QCoro::Task<> VpnController::armForRule(VpnEndpoint endpoint, quint64 attempt) {
    QPointer<VpnController> self(this);
    const QString failure = co_await blockAround(endpoint);
    if (!self)
        co_return;
    // Cleared before the calls below, since applyBlockRule() would otherwise take this finished
    // arming for one still running.
    m_ruleArming.clear();
    // This tunnel is gone or replaced, so the result says nothing about the present one; the rule
    // is checked afresh for that.
    if (!stillCurrent(attempt)) {
        applyBlockRule();
        co_return;
    }
    if (!failure.isEmpty()) {
        // The tunnel that is up is not blocked around: the switch goes back off rather than show a
        // protection that is not there.
        m_logger.log(QStringLiteral("KILL SWITCH ERROR: the connection is not blocked around: ") + failure);
        m_killSwitch.setEnabled(false);
        m_blockHeld = false;
        m_leftoverBlock = false;
        notify();
        co_return;
    }
    if (!m_blockHeld) {
        m_blockHeld = true;
        notify();
    }
    // Something may have changed the block during the wait, so the rule is checked once more; if
    // it holds, this returns at once.
    applyBlockRule();
}

// Stops the engine and swallows a failure after logging it. The count of running stops must come
// down again on both ways out, or a connect in waitForEngineStops() would wait for good.
QCoro::Task<> VpnController::stopEngine() {
    QPointer<VpnController> self(this);
    ++m_engineStopsRunning;
    try {
        co_await m_engine.disconnect();
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("VPN DISCONNECT ERROR: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Lowered before the wake, so that a woken waiter sees the new count.
    --m_engineStopsRunning;
    m_settled.wake();
}

// Waits until no start and no stop of the engine is under way. One signal serves both counts, so a
// wake may concern only one of several operations and the loop checks again each time.
QCoro::Task<> VpnController::waitForEngineStops() {
    QPointer<VpnController> self(this);
    while (self && (m_engineStopsRunning > 0 || m_engineStartsRunning > 0))
        co_await m_settled.next();
}

// Claims the tunnel and then arms the block around the endpoint. An empty result means success;
// otherwise it is the reason for the failure. Errors are returned and not thrown, so that callers
// can check first whether their attempt is still the current one.
QCoro::Task<QString> VpnController::blockAround(VpnEndpoint endpoint) {
    QPointer<VpnController> self(this);
    // The tunnel first: a block must never be moved to suit a tunnel that another client holds.
    if (!m_engine.claim())
        co_return m_engine.engineLastError();
    QString failure;
    try {
        co_await m_killSwitch.arm(endpoint.host, int(endpoint.port));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The claim was made for this block, so it is given back when arming fails. After a success it
    // is kept for the tunnel.
    if (self && !failure.isEmpty())
        m_engine.releaseClaim();
    co_return failure;
}

bool VpnController::blockInternetOnDrop() const {
    return m_killSwitch.enabled();
}

// Turns the switch on or off and returns an empty text, or the reason why it could not be turned
// on. A call overtaken by a later change also returns empty, since the later call reports its own
// result.
QCoro::Task<QString> VpnController::setBlockInternetOnDrop(bool enabled) {
    QPointer<VpnController> self(this);
    // A later change of the switch decides, wherever this one has got to.
    const quint64 change = ++m_blockSwitchChanges;
    if (enabled == m_killSwitch.enabled())
        co_return QString();
    if (!enabled) {
        m_killSwitch.setEnabled(false);
        co_await liftBlock();
        co_return QString();
    }
    QString failure;
    try {
        // Asked before the switch goes on, so that a missing right over the firewall shows now and
        // not at the next drop.
        co_await m_killSwitch.checkAccess();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || change != m_blockSwitchChanges)
        co_return QString();
    if (!failure.isEmpty()) {
        m_logger.log(QStringLiteral("KILL SWITCH ERROR: ") + failure);
        co_return failure;
    }
    m_killSwitch.setEnabled(true);
    notify();
    if (isConnected() && !m_connectedHost.isEmpty()) {
        VpnEndpoint endpoint;
        endpoint.host = m_connectedHost;
        endpoint.port = m_connectedPort;
        // The arming below may outlast this connection. The number tells whether the tunnel that
        // was blocked around is still the one in use.
        const quint64 epoch = m_attempt;
        failure = co_await blockAround(endpoint);
        if (!self || change != m_blockSwitchChanges)
            co_return QString();
        if (!failure.isEmpty()) {
            // The running tunnel is not blocked around: the switch goes back off rather than show a
            // protection that is not there.
            m_killSwitch.setEnabled(false);
            notify();
            co_return failure;
        }
        // After a disconnect in the meantime, marking the block as held would leave a later
        // failure in Dropped without a tunnel that had ever been protected.
        if (stillCurrent(epoch) && isConnected()) {
            m_blockHeld = true;
            notify();
        }
    }
    co_return QString();
}

// Both flags fall before the wait, so the interface and any phase change during it already see the
// block as given up.
QCoro::Task<> VpnController::liftBlock() {
    QPointer<VpnController> self(this);
    // Listeners are told only when a flag really falls, but the lift itself is requested either
    // way.
    const bool changed = m_blockHeld || m_leftoverBlock;
    m_blockHeld = false;
    m_leftoverBlock = false;
    if (changed)
        notify();
    co_await m_killSwitch.lift();
}

// Changes the stored choice only; a running tunnel stays on its old server until the next connect.
void VpnController::changeServer(const VpnServer& server) {
    m_selectedServer = server;
    saveSelectedServer(server);
    notify();
}

// Moves to another server, closing the present connection first if there is one. The wait for that
// close gives the user time to act, so the state is examined again before the new server is
// connected.
QCoro::Task<> VpnController::changeServerAndReconnect(VpnServer server) {
    QPointer<VpnController> self(this);
    if (isConnected() || isConnecting()) {
        QCoro::Task<> closing = disconnect(false, QStringLiteral("network_change"));
        // The disconnect has run up to its first wait by now and has taken its number: with
        // m_attempt at 7 before the call, this reads 8. A different number after the wait means
        // that someone else has acted since.
        const quint64 afterOwnDisconnect = m_attempt;
        co_await std::move(closing);
        if (!self)
            co_return;
        // Another connection began while the old one was closing: it has its own server.
        if (isConnecting() || isConnected())
            co_return;
        // The user disconnected meanwhile: the choice stands, but nothing connects behind their back.
        if (!stillCurrent(afterOwnDisconnect)) {
            changeServer(server);
            co_return;
        }
    }
    changeServer(server);
    co_await connect();
}

// Replaces the selection with the best server of the catalogue. An empty catalogue or a failed
// request leaves the current selection in place.
QCoro::Task<> VpnController::loadDefaultServer() {
    QPointer<VpnController> self(this);
    try {
        const QList<VpnServer> servers = co_await m_servers.getServers(false);
        if (!self)
            co_return;
        if (!servers.isEmpty()) {
            m_selectedServer = bestConnectableServer(servers);
            saveSelectedServer(m_selectedServer);
            notify();
        }
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("LOAD DEFAULT SERVER ERROR: ") + errorText(std::current_exception()));
    }
}

// Cuts off whatever could start new work, which is the timer, a waiting reconnect and the two
// subscriptions. Coroutines already running are not stopped, but notify() and applyBlockRule() do
// nothing from then on.
void VpnController::dispose() {
    m_tracker.stopTimer();
    m_reconnect.cancelWaiting();
    QObject::disconnect(m_connectivitySubscription);
    QObject::disconnect(m_authSubscription);
    m_disposed = true;
}

// ---- Server and endpoint choice ---------------------------------------------------------------

bool VpnController::isConnectableEndpoint(const VpnEndpoint& endpoint) {
    return endpoint.isActive && endpoint.protocol.toLower() == QLatin1String("vless") && endpoint.portUsable;
}

bool VpnController::hasConnectableConfig(const VpnServer& server) {
    return std::any_of(server.endpoints.begin(), server.endpoints.end(), isConnectableEndpoint);
}

// An unknown or empty health still counts as connectable; only "unhealthy" and "down" exclude a
// server. healthRank() then places the unknown ones behind the healthy ones.
bool VpnController::isServerConnectable(const VpnServer& server) {
    const QString health = server.healthStatus.toLower();
    return server.status.toUpper() == QLatin1String("ACTIVE") && health != QLatin1String("unhealthy") &&
           health != QLatin1String("down") && hasConnectableConfig(server);
}

int VpnController::healthRank(const VpnServer& server) {
    const QString health = server.healthStatus.toLower();
    if (health == QLatin1String("healthy"))
        return 0;
    if (health == QLatin1String("unknown") || health.isEmpty())
        return 1;
    return 2;
}

// Joins the digits of the text into a number to sort by: "42 ms" gives 42. A text without digits,
// such as "-- ms", gives 999 and so ranks behind the usual measured times.
qint64 VpnController::pingScore(const QString& ping) {
    QString digits;
    for (const QChar c : ping)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    if (digits.isEmpty())
        return 999;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max(); // too many digits: as slow as it gets
}

bool VpnController::isPremiumPlan(const QString& planCode) {
    return isPaidPlan(planCode);
}

QString VpnController::regionKey(const VpnServer& server) {
    return (server.region.isEmpty() ? server.country : server.region).toLower();
}

// Picks the smallest key among the connectable servers, or among all of them when none is
// connectable. The list must not be empty, because the result of min_element is dereferenced; both
// callers here check that first.
VpnServer VpnController::bestConnectableServer(const QList<VpnServer>& servers) {
    QList<VpnServer> pool;
    std::copy_if(servers.begin(), servers.end(), std::back_inserter(pool), isServerConnectable);
    if (pool.isEmpty())
        pool = servers;
    const auto key = [](const VpnServer& s) {
        // Compared from left to right, so a later part decides only between equals. Of two healthy
        // servers with priority 1, a load of 20 beats a load of 35 even if its ping is worse.
        return std::make_tuple(healthRank(s), s.priorityOrder, s.loadPercent, pingScore(s.ping));
    };
    return *std::min_element(pool.begin(), pool.end(),
                             [&key](const VpnServer& a, const VpnServer& b) { return key(a) < key(b); });
}

// Reads the catalogue again, because the endpoints of a stored choice may be out of date. If the
// chosen server cannot be used, the best connectable one of its region takes its place; if the
// region has none, this throws.
QCoro::Task<VpnServer> VpnController::serverWithFreshEndpoints(VpnServer chosen) {
    const QList<VpnServer> catalogue = co_await m_servers.getServers(true);
    // Stays as chosen when the catalogue no longer lists its id, and is then judged by the
    // endpoints it came with.
    VpnServer server = chosen;
    for (const VpnServer& entry : catalogue) {
        if (entry.id == chosen.id) {
            server = entry;
            break;
        }
    }
    if (isServerConnectable(server))
        co_return server;

    const QString key = regionKey(server);
    QList<VpnServer> candidates;
    for (const VpnServer& entry : catalogue)
        if (regionKey(entry) == key && isServerConnectable(entry))
            candidates.append(entry);
    if (candidates.isEmpty())
        throw Error(QStringLiteral("No available server in selected region. Please try again later."));
    co_return bestConnectableServer(candidates);
}

// Brings up the tunnel to one endpoint of the server, together with the block if it is wanted.
// False means failed or overtaken: a failure leaves its text in m_lastConnectError, and the caller
// tells the two apart by the attempt number.
QCoro::Task<bool> VpnController::tryConnectServer(VpnServer server, quint64 epoch) {
    QPointer<VpnController> self(this);
    QList<VpnEndpoint> endpoints;
    std::copy_if(server.endpoints.begin(), server.endpoints.end(), std::back_inserter(endpoints),
                 isConnectableEndpoint);
    // The stable sort keeps the catalogue's order among endpoints of equal priority.
    std::stable_sort(endpoints.begin(), endpoints.end(), [](const VpnEndpoint& a, const VpnEndpoint& b) {
        return a.priorityOrder < b.priorityOrder;
    });
    m_logger.log(QStringLiteral("CONNECTION START: ") % server.serverName % u" active VLESS endpoints=" %
                 QString::number(endpoints.size()));
    if (endpoints.isEmpty()) {
        // Only connectable servers come here; kept so a broken promise fails instead of crashing.
        m_lastConnectError = server.serverName + QStringLiteral(": no active VLESS endpoint");
        setConnectionStatus(m_lastConnectError);
        co_return false;
    }

    // Only the first is tried; the others are not used as a fallback within this attempt.
    const VpnEndpoint endpoint = endpoints.first();
    m_logger.log(QStringLiteral("CONNECTION START: selected endpoint=") % endpoint.displayName() % u' ' %
                 endpoint.protocol % u"://" % endpoint.host % u':' % QString::number(endpoint.port) %
                 u" priority=" % QString::number(endpoint.priorityOrder) % u" fragment=" %
                 boolText(endpoint.fragmentEnabled));
    setConnectionStatus(QStringLiteral("Trying ") % server.serverName % u' ' % endpoint.displayName());

    // A stop still under way would end the new tunnel along with the old one, and a start still
    // under way (of a connect that was ended meanwhile) would run a second sing-box beside it.
    co_await waitForEngineStops();
    if (!self || !stillCurrent(epoch))
        co_return false;
    const auto blockFailed = [&](const QString& failure) {
        m_lastConnectError = server.serverName % u' ' % endpoint.displayName() % QStringLiteral(": ") % failure;
        setConnectionStatus(m_lastConnectError);
        m_logger.log(QStringLiteral("CONNECTION FAILURE: ") + m_lastConnectError);
        return false;
    };
    // The block goes up before the engine starts, so no traffic can pass outside the tunnel while
    // sing-box is coming up.
    if (m_blockHeld || m_killSwitch.enabled()) {
        enterPhase(Phase::ArmingBlock);
        const QString failure = co_await blockAround(endpoint);
        if (!self || !stillCurrent(epoch))
            co_return false;
        if (!failure.isEmpty())
            co_return blockFailed(failure);
    }
    enterPhase(Phase::StartingEngine);
    // Counted before the wait, so that a disconnect still closing its session notices the start
    // and leaves the new tunnel running.
    const quint64 engineStart = ++m_engineStarts;
    ++m_engineStartsRunning;
    const bool started = co_await m_engine.connect(endpoint.toConfigMap(), endpoint.host, int(endpoint.port),
                                                   endpoint.protocol);
    if (!self)
        co_return false;
    // Done before the check of the attempt number, since a newer connect may be waiting in
    // waitForEngineStops() for this very start to end.
    --m_engineStartsRunning;
    m_settled.wake();
    if (!stillCurrent(epoch)) {
        // Disconnected while the engine was starting: a tunnel that came up anyway must not stay
        // up, unless a newer connect has started the engine since and so replaced it.
        if (started && m_engineStarts == engineStart) {
            m_logger.log(
                QStringLiteral("CONNECT CANCELLED: stopping the tunnel that came up after a disconnect"));
            co_await stopEngine();
        }
        co_return false;
    }

    if (started && (m_blockHeld || m_killSwitch.enabled()) &&
        !m_killSwitch.willBlockAround(endpoint.host, int(endpoint.port))) {
        // The switch was turned on while sing-box was starting (or off and on again, and the block
        // is on its way out): the block goes around the tunnel now, or the tunnel goes.
        enterPhase(Phase::Securing);
        const QString failure = co_await blockAround(endpoint);
        if (!self || !stillCurrent(epoch))
            co_return false;
        if (!failure.isEmpty()) {
            // The tunnel is up but cannot be protected as asked, so it is taken down and the
            // attempt fails with the firewall's reason.
            co_await stopEngine();
            if (!self)
                co_return false;
            co_return blockFailed(failure);
        }
    }
    // Two signs of the same event: the exit may have been reported for this attempt, or the engine
    // may simply no longer be running.
    if (started && (m_tunnelLostIn == epoch || !m_engine.isRunning())) {
        // sing-box came up and went away again before the connection counted as up.
        m_lastConnectError = server.serverName % u' ' % endpoint.displayName() %
                             QStringLiteral(": sing-box exited while connecting. Please try again.");
        setConnectionStatus(m_lastConnectError);
        m_logger.log(QStringLiteral("CONNECTION FAILURE: ") + m_lastConnectError);
        co_return false;
    }
    if (started) {
        // Until the host is set, applyBlockRule() has no tunnel to look at. These fields are
        // therefore filled in here, before the caller enters a phase that counts as connected.
        m_connectedProtocol = endpoint.protocol;
        m_connectedPort = int(endpoint.port);
        m_connectedHost = endpoint.host;
        m_connectedEndpointName = endpoint.displayName();
        setConnectionStatus(QStringLiteral("Connected via ") % server.serverName % u' ' %
                            endpoint.displayName());
        m_logger.log(QStringLiteral("CONNECTION SUCCESS: ") % server.serverName % u' ' %
                     endpoint.displayName());
        co_return true;
    }
    m_lastConnectError =
        server.serverName % u' ' % endpoint.displayName() % QStringLiteral(": ") % m_engine.engineLastError();
    setConnectionStatus(m_lastConnectError);
    m_logger.log(QStringLiteral("CONNECTION FAILURE: ") + m_lastConnectError);
    co_return false;
}

void VpnController::saveSelectedServer(const VpnServer& server) {
    QStringList ports;
    // Converted because the preferences hold the ports as a list of strings.
    for (const qint64 port : server.ports)
        ports.append(QString::number(port));
    m_preferences.setInt(Keys::serverId, server.id);
    m_preferences.setString(Keys::serverName, server.serverName);
    m_preferences.setString(Keys::serverCountry, server.country);
    m_preferences.setString(Keys::serverFlag, server.flag);
    m_preferences.setString(Keys::serverHost, server.host);
    m_preferences.setString(Keys::serverIp, server.ip);
    m_preferences.setBool(Keys::serverPremium, server.isPremium);
    m_preferences.setStringList(Keys::serverVpnTypes, server.vpnTypes);
    m_preferences.setStringList(Keys::serverPorts, ports);
    m_preferences.setString(Keys::serverPing, server.ping);
}

void VpnController::saveLastConnectedServer(const VpnServer& server) {
    m_preferences.setInt(Keys::lastConnectedServerId, server.id);
    m_preferences.setString(Keys::lastConnectedRegion,
                            server.region.isEmpty() ? server.country : server.region);
}

// ---- Speeds -----------------------------------------------------------------------------------

QCoro::Task<> VpnController::updateTrafficStats(quint64 epoch) {
    QPointer<VpnController> self(this);
    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self || !stillCurrent(epoch))
        co_return;
    m_speeds.take(snapshot);
}

QCoro::Task<> VpnController::resetTrafficStatsBaseline() {
    QPointer<VpnController> self(this);
    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self)
        co_return;
    m_speeds.restart(snapshot);
}

// Without a reading to start from, both speeds show as unknown until two readings have been taken.
void VpnController::resetLiveStats() {
    m_speeds.restart();
}

// Closes the present connection so that the caller can open another. It returns the number of its
// own disconnect if nothing else happened during the wait, or nothing if the user disconnected or
// another connect began, in which case the caller must not go on.
QCoro::Task<std::optional<quint64>> VpnController::closeForReplacement(QString reason) {
    QPointer<VpnController> self(this);
    QCoro::Task<> closing = disconnect(false, reason);
    // Read before the wait, when the disconnect has already raised the number.
    const quint64 afterOwnDisconnect = m_attempt;
    co_await std::move(closing);
    // The user disconnected, or another connect began, while the old connection was closing.
    if (!self || !stillCurrent(afterOwnDisconnect) || isConnecting())
        co_return std::nullopt;
    co_return afterOwnDisconnect;
}

QString VpnController::formatBytesPerSecond(qint64 bytes) {
    // The namespace is needed: without it the name would find this member again and the call would
    // never end.
    return morvane::formatBytesPerSecond(bytes);
}

} // namespace morvane
