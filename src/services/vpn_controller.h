#pragma once

#include "core/clock.h"
#include "core/wakeup.h"
#include "models/plan_status.h"
#include "models/vpn_server.h"
#include "platform/traffic_stats.h"
#include "services/auto_reconnect.h"
#include "services/session_tracker.h"
#include "services/speed_meter.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

namespace morvane {

class AuthService;
class ConnectivityMonitor;
class KillSwitch;
class Logger;
class PlanService;
class Preferences;
class ServerRepository;
class ServerLatencyService;
class SessionService;
class TrafficStatsService;
class VpnEngine;

// The one object that owns the connection: connect and disconnect, the choice of server and
// endpoint, the backend session with its usage reports and limits (kept by its SessionTracker), the
// live speeds, automatic reconnection after a network loss (by the rules of its AutoReconnect), and
// keeping in step with the engine and the signed-in identity. Screens observe it (changed() follows
// every change of state) and call its operations; none of them fails towards the caller: failures
// end in statusMessage.
class VpnController : public QObject {
    Q_OBJECT
    // The tunnel is up and the connection counts as established.
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    // A connect sequence is running.
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY changed)
    // One line under the power button.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    // The server that connect uses and the home screen shows.
    Q_PROPERTY(qint64 selectedServerId READ selectedServerId NOTIFY changed)
    Q_PROPERTY(QString selectedServerName READ selectedServerName NOTIFY changed)
    Q_PROPERTY(QString selectedServerCountry READ selectedServerCountry NOTIFY changed)
    Q_PROPERTY(QString selectedServerRegion READ selectedServerRegion NOTIFY changed)
    Q_PROPERTY(QString selectedServerFlag READ selectedServerFlag NOTIFY changed)
    Q_PROPERTY(QString selectedServerPing READ selectedServerPing NOTIFY changed)
    Q_PROPERTY(bool selectedServerPremium READ selectedServerPremium NOTIFY changed)
    Q_PROPERTY(int selectedServerLoad READ selectedServerLoad NOTIFY changed)
    // Failure text of the last endpoint attempt.
    Q_PROPERTY(QString lastConnectError READ lastConnectError NOTIFY changed)
    // The endpoint in use: protocol, port and display name.
    Q_PROPERTY(QString connectedProtocol READ connectedProtocol NOTIFY changed)
    Q_PROPERTY(int connectedPort READ connectedPort NOTIFY changed)
    Q_PROPERTY(QString connectedEndpointName READ connectedEndpointName NOTIFY changed)
    // The plan code is one of the paid codes.
    Q_PROPERTY(bool hasPremiumPlan READ hasPremiumPlan NOTIFY changed)
    // Seconds since the connection was established.
    Q_PROPERTY(qint64 connectedSeconds READ connectedSeconds NOTIFY changed)
    // "-- KB/s" while no speed is known.
    Q_PROPERTY(QString downloadSpeedText READ downloadSpeedText NOTIFY changed)
    Q_PROPERTY(QString uploadSpeedText READ uploadSpeedText NOTIFY changed)
    // A limit ended the last connection while the plan's reward was on.
    Q_PROPERTY(bool rewardReconnectRequired READ rewardReconnectRequired NOTIFY changed)
    // The user's auto-reconnect switch.
    Q_PROPERTY(bool alwaysAutoReconnectEnabled READ alwaysAutoReconnectEnabled NOTIFY changed)
    // An automatic reconnect is scheduled or running.
    Q_PROPERTY(bool autoReconnectPending READ autoReconnectPending NOTIFY changed)
    // The network went away while connected.
    Q_PROPERTY(bool networkLost READ networkLost NOTIFY changed)
    // The backend session is being re-bound after a sign-in change.
    Q_PROPERTY(bool authSyncInProgress READ authSyncInProgress NOTIFY changed)
    // The user's "Block the internet when the VPN drops" switch.
    Q_PROPERTY(bool blockInternetOnDrop READ blockInternetOnDrop NOTIFY changed)
    // The block holds traffic back: the VPN is meant to be on (nobody disconnected it) while its
    // tunnel is down, between a drop and the reconnect, or for good when none succeeds.
    Q_PROPERTY(bool internetBlocked READ internetBlocked NOTIFY changed)
    // A block left in place by an earlier run was found at the start, and neither a connection
    // nor a disconnect has taken it over yet.
    Q_PROPERTY(bool leftoverBlockFound READ leftoverBlockFound NOTIFY changed)

public:
    static constexpr milliseconds kTickPeriod = SessionTracker::kTickPeriod;
    // Between marking the connection up and taking the traffic baseline.
    static constexpr milliseconds kSettleWait = 500ms;
    static constexpr qint64 kReportEverySeconds = SessionTracker::kReportEverySeconds;
    static constexpr std::array<qint64, 4> kUsageRetrySeconds = SessionTracker::kUsageRetrySeconds;
    static constexpr std::array<milliseconds, 5> kReconnectDelays = AutoReconnect::kDelays;
    static constexpr qint64 kBytesPerMegabyte = 1'048'576;
    static constexpr qint64 kDefaultSessionLimitSeconds = SessionTracker::kDefaultSessionLimitSeconds;
    // How a server that could not be measured ranks in smart connect.
    static constexpr int kUnmeasuredLatencyMs = 999'999;

    // Preference keys this object owns.
    struct Keys {
        static constexpr QLatin1String serverId{"server_id"};
        static constexpr QLatin1String serverName{"server_name"};
        static constexpr QLatin1String serverCountry{"server_country"};
        static constexpr QLatin1String serverFlag{"server_flag"};
        static constexpr QLatin1String serverHost{"server_host"};
        static constexpr QLatin1String serverIp{"server_ip"};
        static constexpr QLatin1String serverPremium{"server_premium"};
        static constexpr QLatin1String serverVpnTypes{"server_vpn_types"};
        static constexpr QLatin1String serverPorts{"server_ports"};
        static constexpr QLatin1String serverPing{"server_ping"};
        static constexpr QLatin1String lastConnectedServerId{"last_connected_server_id"};
        static constexpr QLatin1String lastConnectedRegion{"last_connected_region"};
        static constexpr QLatin1String connectStartedAt = SessionTracker::Keys::connectStartedAt;
        static constexpr QLatin1String activeSessionId = SessionTracker::Keys::activeSessionId;
        static constexpr QLatin1String activeSessionServerId = SessionTracker::Keys::activeSessionServerId;
        static constexpr QLatin1String rewardReconnectRequired =
            SessionTracker::Keys::rewardReconnectRequired;
        static constexpr QLatin1String alwaysAutoReconnectEnabled = AutoReconnect::Keys::enabled;
        static constexpr QLatin1String manualDisconnect = AutoReconnect::Keys::manualDisconnect;
        static constexpr QLatin1String autoReconnectEligible = AutoReconnect::Keys::eligible;
    };

    VpnController(Clock& clock, Logger& logger, Preferences& preferences, AuthService& auth,
                  PlanService& plans, ServerRepository& servers, SessionService& sessions, VpnEngine& engine,
                  TrafficStatsService& traffic, ConnectivityMonitor& connectivity,
                  ServerLatencyService& latency, KillSwitch& killSwitch, QObject* parent = nullptr);
    ~VpnController() override;

    // The server selected before any catalogue is loaded.
    static VpnServer builtInDefaultServer();

    // Where the connection stands. It changes in one place (enterPhase); every member the screens
    // observe about the connection is read from it.
    enum class Phase {
        Idle,           // no connection, none under way
        Preparing,      // a connect checks the plan and picks the server
        ArmingBlock,    // the block goes around the endpoint before sing-box starts
        StartingEngine, // sing-box starts and its health check runs
        Securing,       // sing-box runs; the block, wanted meanwhile, goes around it first
        OpeningSession, // the tunnel is up and counts as connected; the backend session opens
        Connected,      // up, with its timer (and its session, when the backend opened one)
        Dropped,        // the tunnel went away by itself; a reconnect may follow
        Disconnecting,  // a disconnect tells the backend and takes the tunnel down
    };
    Q_ENUM(Phase)
    Phase phase() const { return m_phase; }
    // The attempt the phase belongs to: a new one whenever a connection starts, is restored or
    // ends. A step that resumes after a wait goes on only while its attempt is the current one.
    quint64 attempt() const { return m_attempt; }
    static bool isConnectedPhase(Phase phase) {
        return phase == Phase::OpeningSession || phase == Phase::Connected;
    }
    static bool isConnectingPhase(Phase phase) {
        return phase == Phase::Preparing || phase == Phase::ArmingBlock || phase == Phase::StartingEngine ||
               phase == Phase::Securing;
    }
    bool isConnected() const { return isConnectedPhase(m_phase); }
    bool isConnecting() const { return isConnectingPhase(m_phase); }
    QString statusMessage() const { return m_statusMessage; }
    // The reason given to the last disconnect ("user_disconnect", "session_limit_reached", ...).
    QString lastDisconnectReason() const { return m_lastDisconnectReason; }
    const VpnServer& selectedServer() const { return m_selectedServer; }
    qint64 selectedServerId() const { return m_selectedServer.id; }
    QString selectedServerName() const { return m_selectedServer.serverName; }
    QString selectedServerCountry() const { return m_selectedServer.country; }
    QString selectedServerRegion() const { return m_selectedServer.region; }
    QString selectedServerFlag() const { return m_selectedServer.flag; }
    QString selectedServerPing() const { return m_selectedServer.ping; }
    bool selectedServerPremium() const { return m_selectedServer.isPremium; }
    int selectedServerLoad() const { return int(m_selectedServer.loadPercent); }
    QString lastConnectError() const { return m_lastConnectError; }
    QString connectedProtocol() const { return m_connectedProtocol; }
    int connectedPort() const { return m_connectedPort; }
    QString connectedEndpointName() const { return m_connectedEndpointName; }
    bool hasPremiumPlan() const { return m_hasPremiumPlan; }
    bool planRewardEnabled() const { return m_tracker.planRewardEnabled(); }
    qint64 sessionLimitSeconds() const { return m_tracker.sessionLimitSeconds(); }
    qint64 dataLimitBytes() const { return m_tracker.dataLimitBytes(); }
    qint64 connectedSeconds() const { return m_tracker.connectedSeconds(); }
    std::optional<qint64> activeSessionId() const { return m_tracker.activeSessionId(); }
    QString downloadSpeedText() const { return m_speeds.downloadText(); }
    QString uploadSpeedText() const { return m_speeds.uploadText(); }
    bool rewardReconnectRequired() const { return m_tracker.rewardReconnectRequired(); }
    bool alwaysAutoReconnectEnabled() const { return m_reconnect.enabled(); }
    bool manualDisconnect() const { return m_reconnect.manualDisconnect(); }
    bool autoReconnectEligible() const { return m_reconnect.eligible(); }
    bool autoReconnectPending() const { return m_reconnect.pending(); }
    int autoReconnectAttempts() const { return m_reconnect.attempts(); }
    bool networkLost() const { return m_reconnect.networkLost(); }
    bool authSyncInProgress() const { return m_authSyncInProgress; }
    bool blockInternetOnDrop() const;
    bool internetBlocked() const { return m_blockHeld && !isConnected(); }
    bool leftoverBlockFound() const { return m_leftoverBlock && !isConnected(); }

    // The user's connect.
    QCoro::Task<> connect();
    // Ends the connection: the timers stop, the session gets its last report and its end with the
    // reason ("user_disconnect" when manual, else "network_change", unless given), the tunnel stops.
    // A connect sequence still waiting when this runs stops without bringing the connection up.
    // The block is lifted, unless a new connect follows this one ("network_change" and
    // "smart_connect" without manual).
    QCoro::Task<> disconnect(bool manual = true, std::optional<QString> reason = std::nullopt);
    // Turns the block switch on or off: on only where this process may change the firewall (a
    // connection that is up is blocked around at once), off lifts a block in place. Empty when
    // done, else the text to show, and the switch stays (or goes back) off. A later change wins
    // over one still under way, which then returns empty.
    QCoro::Task<QString> setBlockInternetOnDrop(bool enabled);
    // Lifts the block at once, the VPN being no longer meant to be on (the exit clean-up, when the
    // user stops waiting for the service).
    QCoro::Task<> liftBlock();
    // Selects and stores a server; a running tunnel stays on the old one.
    void changeServer(const VpnServer& server);
    QCoro::Task<> changeServerAndReconnect(VpnServer server);
    // The best connectable server of the (cached) catalogue becomes the selection.
    QCoro::Task<> loadDefaultServer();
    // Stops every timer and listener; the object sends no more notifications.
    void dispose();

    // Start-up: the user's switches, a default server, the engine, the plan, the engine's state,
    // the sign-in and connectivity listeners.
    QCoro::Task<> init();
    void setAlwaysAutoReconnectEnabled(bool enabled);
    void clearRewardReconnectRequired();
    // Brings the state in line with the engine: restores a running tunnel, or notices it gone.
    QCoro::Task<> syncNativeVpnState();
    QCoro::Task<> refreshPlanState();
    // Measures every connectable server at once, selects the fastest and connects to it.
    QCoro::Task<> smartConnect();

    // An active endpoint whose protocol is "vless": the only kind a connect tries.
    static bool isConnectableEndpoint(const VpnEndpoint& endpoint);

signals:
    void changed();
    // Every auto-reconnect attempt of a loss has failed; none follows until the next connection.
    void autoReconnectGaveUp();

private:
    // Connection (vpn_controller.cpp).
    QCoro::Task<> connectInternal(bool automatic);
    QCoro::Task<VpnServer> serverWithFreshEndpoints(VpnServer chosen);
    QCoro::Task<bool> tryConnectServer(VpnServer server, quint64 epoch);
    static VpnServer bestConnectableServer(const QList<VpnServer>& servers);
    static bool isServerConnectable(const VpnServer& server);
    static bool hasConnectableConfig(const VpnServer& server);
    static int healthRank(const VpnServer& server);
    static qint64 pingScore(const QString& ping);
    static bool isPremiumPlan(const QString& planCode);
    static QString regionKey(const VpnServer& server);
    void saveSelectedServer(const VpnServer& server);
    void saveLastConnectedServer(const VpnServer& server);
    // Claims the tunnel and puts the block around `endpoint`; empty when done, else the failure.
    QCoro::Task<QString> blockAround(VpnEndpoint endpoint);
    void setConnectionStatus(const QString& text);
    void clearEndpoint();
    // Takes the tunnel down; steps that start the engine wait until no stop or start is under way.
    QCoro::Task<> stopEngine();
    QCoro::Task<> waitForEngineStops();
    bool stillCurrent(quint64 attempt) const { return attempt == m_attempt; }
    // The one transition: `next` for the current attempt, or, with `newAttempt`, for a new one,
    // whose id is returned. Steps of an earlier attempt that resume afterwards find it replaced.
    quint64 enterPhase(Phase next, bool newAttempt = false);
    // The rule between the block switch and the block in place: a connection that is up while the
    // switch is on has the block around its tunnel. Run after every change of either.
    void applyBlockRule();
    QCoro::Task<> armForRule(VpnEndpoint endpoint, quint64 attempt);
    // Closes the connection that is up, for a connect that replaces it: the connection epoch that
    // connect goes on from, or nothing when it should give up (the user disconnected, or another
    // connect began, while the old connection was closing).
    QCoro::Task<std::optional<quint64>> closeForReplacement(QString reason);
    void notify();

    // Speeds (vpn_controller.cpp).
    QCoro::Task<> updateTrafficStats(quint64 epoch);
    QCoro::Task<> resetTrafficStatsBaseline();
    void resetLiveStats();
    static QString formatBytesPerSecond(qint64 bytes);

    // What the session tracker asks of the connection.
    SessionTracker::Connection trackedConnection();

    // Auto-reconnect and synchronisation (vpn_controller_sync.cpp).
    void markAutoReconnectConnected();
    QCoro::Task<> takeOverLeftoverBlock();
    void startConnectivityMonitor();
    void onConnectivityChanged(const QStringList& kinds);
    void scheduleAutoReconnect();
    QCoro::Task<> autoReconnectAttempt();
    QCoro::Task<> restoreLastConnectedServer();
    void handleAuthChanged();
    void engineStoppedByItself(int exitCode);
    // The tunnel is gone: the connection is forgotten, its session without an end request.
    void forgetLostTunnel();
    QCoro::Task<> syncSessionAfterAuthChange();
    QCoro::Task<> refreshPlanPremiumState(bool force);

    // Smart connect (vpn_controller_smart.cpp).
    QCoro::Task<VpnServer> fastestConnectableServer(QList<VpnServer> servers);

    Clock& m_clock;
    Logger& m_logger;
    Preferences& m_preferences;
    AuthService& m_auth;
    PlanService& m_plans;
    ServerRepository& m_servers;
    VpnEngine& m_engine;
    TrafficStatsService& m_traffic;
    ConnectivityMonitor& m_connectivity;
    ServerLatencyService& m_latency;
    KillSwitch& m_killSwitch;

    Phase m_phase = Phase::Idle;
    quint64 m_attempt = 0;
    // The attempt whose tunnel exited by itself before it counted as connected.
    std::optional<quint64> m_tunnelLostIn;
    // The tunnel (host:port) the block rule is arming for now; empty when none.
    QString m_ruleArming;
    QString m_statusMessage = QStringLiteral("Ready");
    VpnServer m_selectedServer = builtInDefaultServer();
    QString m_lastConnectError;
    QString m_connectedProtocol;
    int m_connectedPort = 0;
    QString m_connectedEndpointName;
    // The endpoint host of the connection that is up: the block is moved to it when the switch is
    // turned on meanwhile.
    QString m_connectedHost;
    bool m_hasPremiumPlan = false;

    AutoReconnect m_reconnect;
    // The backend session with its timer, usage reports and limits.
    SessionTracker m_tracker;
    QMetaObject::Connection m_connectivitySubscription;
    QMetaObject::Connection m_authSubscription;
    bool m_authSyncInProgress = false;
    // What the user was told when sing-box stopped by itself; the automatic reconnect that follows
    // says it again, instead of speaking of the internet coming back.
    QString m_engineStoppedText;
    // The VPN is meant to be on under the block: from a connection made with the block armed (or a
    // block found at the start) until a disconnect that lifts it.
    bool m_blockHeld = false;
    bool m_leftoverBlock = false;
    // Changes of the block switch, counted: one still under way gives way to a later one.
    quint64 m_blockSwitchChanges = 0;

    SpeedMeter m_speeds;

    // The connection (by its epoch) that is connected but has yet to open its session; a sign-in
    // change meanwhile is re-bound once that session is open, never beside it.
    std::optional<quint64> m_sessionOpeningEpoch;
    bool m_authChangedWhileOpening = false;
    // Engine starts so far: a disconnect stops the tunnel only when no start came after its own
    // beginning (a later start replaced the tunnel and belongs to a newer connection).
    quint64 m_engineStarts = 0;
    // Disconnects that have not yet stopped their tunnel: until they have, a tunnel that runs is
    // on its way out, and the state check must not take it for a live one.
    int m_disconnectsPending = 0;
    int m_engineStopsRunning = 0;
    int m_engineStartsRunning = 0;
    // The reason of the last disconnect: a session opened for a connection that was ended while
    // it was being opened is closed at once with it.
    QString m_lastDisconnectReason = QStringLiteral("user_disconnect");
    bool m_disposed = false;
    // Woken when a stop or a start of the engine has ended: steps that wait for one look again.
    Wakeup m_settled;
};

} // namespace morvane
