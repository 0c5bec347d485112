#pragma once

#include "core/wakeup.h"
#include "platform/firewall_block.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

namespace morvane {

class HostResolver;
class Logger;
class Preferences;

// "Block the internet when the VPN drops": while the VPN is meant to be on, nothing leaves the
// computer outside the tunnel but sing-box's connection to its endpoint, the client's own service
// (so that a reconnect can ask it for the plan and the servers), loopback, the local networks that
// the route rules keep off the tunnel, and DHCP.
//
// The block lives in the firewall (FirewallBlock), not in this process: a client that dies leaves
// it in place, and the next run finds it. Changes reach the firewall one at a time, in the order
// they were asked for, so the last one asked for is the one that holds.
class KillSwitch : public QObject {
    Q_OBJECT
public:
    // The user's switch, off unless set.
    static constexpr QLatin1String kEnabledKey{"block_internet_on_drop"};
    // What the user is told while the block holds traffic back.
    static QString blockedText() { return QStringLiteral("Internet blocked until the VPN reconnects"); }

    // serviceUrls: the client's own service, reached outside the tunnel while the block holds.
    KillSwitch(FirewallBlock& firewall, HostResolver& resolver, Preferences& preferences, Logger& logger,
               QList<QUrl> serviceUrls, QObject* parent = nullptr);

    bool enabled() const;
    void setEnabled(bool enabled);
    // A block is in place, as far as this process knows (put there by it, or found).
    bool armed() const { return m_armed; }
    // A change of the firewall has been asked for and has not ended yet.
    bool changing() const { return m_turn != m_nextTurn; }
    // The block will be around a tunnel to `host`:`port` once the changes asked for so far have
    // been made (if they work): the last one asked for puts it there, or, with none under way, it
    // is there.
    bool willBlockAround(const QString& host, int port) const;

    // Fails with a text for the user when this process may not change the firewall.
    QCoro::Task<> checkAccess();
    // Puts the block in place for a tunnel to `host`:`port` (the host's addresses are resolved
    // now), or moves an existing block to it in one step. Fails with a text for the user; a block
    // already in place then stays as it was.
    QCoro::Task<> arm(QString host, int port);
    // Takes the block away: only one this process knows of, or with `evenUnknown` whatever block
    // of the client is in place. Never fails: the firewall's refusal is logged and returned (empty
    // when the block is gone).
    QCoro::Task<QString> lift(bool evenUnknown = false);
    // Whether a block of the client is in place, whoever put it there; empty when the firewall
    // cannot be read. A block gone counts as lifted.
    QCoro::Task<std::optional<bool>> findBlock();
    // A block found in place becomes this process's own, to move or lift.
    void adopt() { setArmed(true); }

signals:
    void armedChanged();

private:
    // Firewall changes take turns: each waits for the ones asked for before it.
    QCoro::Task<quint64> takeTurn();
    void endTurn();
    QCoro::Task<QList<BlockRules::Destination>> destinations(QString host, int port);
    void setArmed(bool armed);

    FirewallBlock& m_firewall;
    HostResolver& m_resolver;
    Preferences& m_preferences;
    Logger& m_logger;
    QList<QUrl> m_serviceUrls;
    // The service's addresses as last resolved: kept when a later lookup fails (while the block
    // holds, the name may not resolve).
    QList<BlockRules::Destination> m_serviceDestinations;
    bool m_armed = false;
    // The tunnel the block in place goes around ("host:port"; empty when none, or found in place).
    QString m_armedFor;
    // The same for the last change asked for: the tunnel of an arm, empty for a lift.
    QString m_askedFor;
    quint64 m_nextTurn = 0;
    quint64 m_turn = 0;
    Wakeup m_turnEnded;
};

} // namespace morvane
