#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/wakeup.h"
#include "platform/service_protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace morvane {

class FirewallBlock;
class Logger;
class VpnEngine;

// Who is on the other end of a connection, as the operating system tells it.
struct ServicePeer {
    QString user; // the uid on Linux, the SID on Windows; empty: unknown (never trusted with anything)
    qint64 pid = 0;
    bool administrator = false; // root, or a member of Administrators (or SYSTEM)
};

// The privileged service's server: every local user's client may connect; requests are checked
// before anything is done for them (ServiceProtocol). The tunnel belongs to the connection that
// started it, and the block to the user whose client put it in place: another user is told the
// VPN is in use; only the administrator may lift another user's block. When the tunnel's
// connection ends (its client quit or was killed), sing-box is stopped; a block stays until its
// user's client lifts it.
class VpnServiceServer : public QObject {
    Q_OBJECT
public:
    // One user's connections at once: beyond them a connection is refused, so that no local user
    // can wear the service out for the others.
    static constexpr int kMaxConnectionsPerUser = 32;
    // How long a connect waits for sing-box's adapter, once sing-box has started, before the block
    // is applied again around it; and how often it looks.
    static constexpr milliseconds kTunnelAdapterWait = 10s;
    static constexpr milliseconds kTunnelAdapterPoll = 250ms;

    // stateFolder: where the wanted block and its user are recorded, so that a restarted service
    // still knows them and puts the block back.
    VpnServiceServer(Logger& logger, Clock& clock, VpnEngine& engine, FirewallBlock& firewall,
                     QString stateFolder, QObject* parent = nullptr);
    ~VpnServiceServer() override;

    // Serves on `name` (a socket path on Linux). Fails with the reason; also when another service
    // already answers there.
    void listen(const QString& name);

    static ServicePeer peerOf(QLocalSocket& socket);

    // Puts back the block recorded as wanted when it is not in place (the service ended, and the
    // system took its block with it). Never fails: what goes wrong is logged.
    QCoro::Task<> restoreBlock();

signals:
    // A connection's requests have all been answered and it is gone (tests wait on it).
    void connectionClosed();

private:
    class Session;

    void accept();
    void readFrom(Session* session);
    void sessionGone(Session* session);
    QCoro::Task<> serve(QPointer<Session> session, ServiceProtocol::Request request);
    QCoro::Task<Json> answer(QPointer<Session> session, ServiceProtocol::Request request);
    // Why this session may not take or change the tunnel; none when it may.
    std::optional<QString> refusal(const Session& session) const;
    void send(Session* session, const Json& message);
    // Records (in the state folder) the block as wanted by `user`, or that none is.
    void recordBlock(std::optional<QString> user, std::optional<BlockRules> rules);
    QString blockFile() const;
    // Changes of the firewall take turns, so that the one asked for last is the one that holds.
    QCoro::Task<> takeFirewallTurn();
    void endFirewallTurn();
    // Applies `rules` (none: removes the block) in its turn; `changed` records the change before the
    // next turn begins. Fails with the firewall's reason.
    QCoro::Task<> changeFirewall(std::optional<BlockRules> rules, std::function<void()> changed);
    // The wanted block applied again once the tunnel has started, so that its new adapter is let
    // through (waiting for the adapter first, within kTunnelAdapterWait). Never fails: what goes
    // wrong is logged, and the block before stays.
    QCoro::Task<> blockAroundStartedTunnel();

    Logger& m_logger;
    Clock& m_clock;
    VpnEngine& m_engine;
    FirewallBlock& m_firewall;
    QString m_stateFolder;
    QLocalServer* m_server = nullptr;
    QPointer<Session> m_holder; // the connection whose tunnel it is
    std::optional<QString> m_blockUser;
    std::optional<BlockRules> m_blockRules;
    quint64 m_nextFirewallTurn = 0;
    quint64 m_firewallTurn = 0;
    Wakeup m_firewallTurnEnded;
};

} // namespace morvane
