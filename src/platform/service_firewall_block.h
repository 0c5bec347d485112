#pragma once

#include "platform/firewall_block.h"

namespace morvane {

class ServiceClient;

// The block as the privileged service holds it: every change is the service's, on this user's
// behalf; the service refuses another user's block.
class ServiceFirewallBlock final : public FirewallBlock {
public:
    explicit ServiceFirewallBlock(ServiceClient& service) : m_service(service) {}

    QCoro::Task<> apply(BlockRules rules) override;
    QCoro::Task<> remove() override;
    QCoro::Task<bool> isInPlace() override;
    QCoro::Task<> checkAccess() override;

private:
    ServiceClient& m_service;
};

} // namespace morvane
