#pragma once

#include "platform/firewall_block.h"

namespace morvane {

// The block in the Windows Filtering Platform: a provider and a sublayer of the client's own, with
// the highest weight, holding persistent filters at the connect layers of IPv4 and IPv6 (a block of
// everything, and the permits above it). Persistent, they hold when the client dies, until a later
// run removes them. Every change is one transaction. Filters of other providers are never touched.
class WfpFirewallBlock final : public FirewallBlock {
public:
    QCoro::Task<> apply(BlockRules rules) override;
    QCoro::Task<> remove() override;
    QCoro::Task<bool> isInPlace() override;
    QCoro::Task<> checkAccess() override;
};

} // namespace morvane
