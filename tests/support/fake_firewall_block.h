#pragma once

#include "core/clock.h"
#include "platform/firewall_block.h"
#include "platform/host_resolver.h"

#include <QHash>
#include <QList>
#include <optional>

namespace morvane::test {

// The firewall as a test sees it: the block in place (its rules), every change in order, and
// refusals and slow answers on request.
class FakeFirewallBlock final : public FirewallBlock {
public:
    explicit FakeFirewallBlock(Clock& clock) : m_clock(clock) {}

    // The rules in place; empty when no block is.
    std::optional<BlockRules> inPlace;
    // Every change that went through: the rules applied, or empty for a removal.
    QList<std::optional<BlockRules>> changes;
    // When set, every change and the access check fail with it (no rights to change the firewall).
    QString refusal;
    // When set, reading whether a block is in place fails with it.
    QString unreadable;
    // Each change takes this long (virtual time).
    milliseconds delay{0};
    // Whether sing-box's adapter is there for the block to let through.
    bool adapterPresent = true;

    QCoro::Task<> apply(BlockRules rules) override;
    QCoro::Task<> remove() override;
    QCoro::Task<bool> isInPlace() override;
    QCoro::Task<> checkAccess() override;
    bool tunnelAdapterPresent(const BlockRules&) override { return adapterPresent; }

    // The endpoint destinations of the block in place: "address:port", service included.
    QStringList destinations() const;

private:
    Clock& m_clock;
};

// Names resolve to addresses the test gives, or else to made-up ones, 198.18.0.1 upwards, one per
// name and always the same; names in `failing` do not resolve.
class FakeHostResolver final : public HostResolver {
public:
    QHash<QString, QList<QHostAddress>> addresses;
    QStringList failing;
    QStringList lookups;

    QCoro::Task<QList<QHostAddress>> lookup(QString host) override;
    // The address `host` resolves to (made up on first use).
    QHostAddress addressOf(const QString& host);
};

} // namespace morvane::test
