/*
 * Turns each firewall operation into one request to the service and waits for its answer; a
 * refusal or an unreachable service reaches the caller as the Error thrown by call().
 */
#include "platform/service_firewall_block.h"

#include "platform/service_client.h"
#include "platform/service_protocol.h"

namespace morvane {

namespace P = ServiceProtocol;

QCoro::Task<> ServiceFirewallBlock::apply(BlockRules rules) {
    Json request = P::request(P::kBlockApply);
    request["rules"] = P::blockRulesToJson(rules);
    co_await m_service.call(std::move(request));
}

QCoro::Task<> ServiceFirewallBlock::remove() {
    co_await m_service.call(P::request(P::kBlockRemove));
}

QCoro::Task<bool> ServiceFirewallBlock::isInPlace() {
    const Json reply = co_await m_service.call(P::request(P::kBlockInPlace));
    // Only a JSON true counts; a missing or different value gives false.
    co_return member(reply, "inPlace") == true;
}

QCoro::Task<> ServiceFirewallBlock::checkAccess() {
    co_await m_service.call(P::request(P::kBlockAccess));
}

} // namespace morvane
