#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace morvane {

class Clock;

// What may still leave the computer while the client blocks the internet outside the VPN.
// Everything else going out is dropped, IPv4 and IPv6 alike. Loopback and DHCP (with IPv6's
// neighbour discovery, without which a DHCPv6 answer never arrives) always pass.
struct BlockRules {
    // Traffic through the tunnel adapter passes, matched by the adapter itself ("morvane0"): never
    // by an address, which a socket may be bound to on any interface.
    QString tunnelInterface;
    // The adapter's own networks ("172.19.0.1/30"): still part of the service's requests and of the
    // block it records, but no firewall matches on them.
    QStringList tunnelNetworks;
    // Destinations reached outside the tunnel, by address and port (TCP and UDP): sing-box's
    // connection to its endpoint, and the client's own service.
    struct Destination {
        QHostAddress address;
        quint16 port = 0;
        bool operator==(const Destination&) const = default;
    };
    QList<Destination> destinations;
    // Networks that stay reachable directly ("192.168.0.0/16"): the ones the route rules keep off
    // the tunnel, so that printers and the router still answer.
    QStringList localNetworks;

    bool operator==(const BlockRules&) const = default;
};

// The client's own block in the operating system's firewall: one table, or one sublayer, that
// belongs to it and holds all of its rules, so nothing else the user has set up is ever touched.
// The block survives the client (a killed client leaves it in place): the next start finds it.
class FirewallBlock {
public:
    virtual ~FirewallBlock() = default;

    // Puts the block in place with these rules, replacing the client's earlier block in one step,
    // so no packet passes between the two. Fails with the reason; an earlier block then stays.
    virtual QCoro::Task<> apply(BlockRules rules) = 0;
    // Takes the client's block away; nothing happens when there is none. Fails with the reason.
    virtual QCoro::Task<> remove() = 0;
    // Whether the client's block is in place (left by an earlier run too). Fails with the reason
    // when the firewall cannot be read.
    virtual QCoro::Task<bool> isInPlace() = 0;
    // Fails with the reason when this process may not change the firewall.
    virtual QCoro::Task<> checkAccess() = 0;
    // Whether the tunnel adapter the rules name is there to be let through. Where the firewall
    // takes the adapter as it is when the block is applied (Windows), a block applied before
    // sing-box made its adapter lets nothing through it until it is applied again. Where the
    // firewall matches the adapter's name as each packet passes (nftables), always true.
    virtual bool tunnelAdapterPresent(const BlockRules& rules) {
        Q_UNUSED(rules)
        return true;
    }
};

// The implementation for the operating system this is built for.
std::unique_ptr<FirewallBlock> createFirewallBlock(Clock& clock);

} // namespace morvane
