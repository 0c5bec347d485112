#pragma once

#include "platform/firewall_block.h"

#include <memory>

namespace morvane {

// The block in the Windows Filtering Platform: a provider and a sublayer of the client's own, with
// the highest weight, holding filters at the connect and inbound accept layers of IPv4 and IPv6 (a
// block of everything, and the permits above it). The tunnel is let through by its adapter's LUID,
// as the adapter is when the block is applied. Every change is one transaction. Filters of other
// providers are never touched.
//
// Persistent (a program that may die, and nothing outlives it to put the block back): they hold
// when the program dies, until a later run removes them. Held by a session (the service, which
// records the wanted block and puts it back when it starts): the filters belong to a dynamic
// session this object keeps open, so nothing is left behind if the service itself is gone.
class WfpFirewallBlock final : public FirewallBlock {
public:
    enum class Lifetime { Persistent, HeldBySession };

    explicit WfpFirewallBlock(Lifetime lifetime = Lifetime::Persistent);
    ~WfpFirewallBlock() override;

    QCoro::Task<> apply(BlockRules rules) override;
    QCoro::Task<> remove() override;
    QCoro::Task<bool> isInPlace() override;
    QCoro::Task<> checkAccess() override;
    bool tunnelAdapterPresent(const BlockRules& rules) override;

private:
    struct HeldSession;
    Lifetime m_lifetime;
    std::unique_ptr<HeldSession> m_session;
};

} // namespace morvane
