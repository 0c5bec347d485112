/*
 * Plays the firewall and the name resolver from public fields that a test sets and reads. A change
 * waits out its delay, then either throws the refusal or updates both the block in place and the
 * list of changes, so a refused change alters neither.
 */
#include "support/fake_firewall_block.h"

#include "core/error.h"

namespace morvane::test {

QCoro::Task<> FakeFirewallBlock::apply(BlockRules rules) {
    if (delay.count() > 0)
        co_await m_clock.sleep(delay);
    // Read after the wait, so a refusal set or cleared while the change is pending still counts.
    if (!refusal.isEmpty())
        throw Error(refusal);
    inPlace = rules;
    changes.append(std::move(rules));
}

QCoro::Task<> FakeFirewallBlock::remove() {
    if (delay.count() > 0)
        co_await m_clock.sleep(delay);
    if (!refusal.isEmpty())
        throw Error(refusal);
    inPlace.reset();
    changes.append(std::nullopt);
}

QCoro::Task<bool> FakeFirewallBlock::isInPlace() {
    if (!unreadable.isEmpty())
        throw Error(unreadable);
    co_return inPlace.has_value();
}

QCoro::Task<> FakeFirewallBlock::checkAccess() {
    if (!refusal.isEmpty())
        throw Error(refusal);
    co_return;
}

QStringList FakeFirewallBlock::destinations() const {
    QStringList out;
    if (inPlace)
        for (const BlockRules::Destination& destination : inPlace->destinations)
            out << destination.address.toString() + QLatin1Char(':') + QString::number(destination.port);
    return out;
}

QCoro::Task<QList<QHostAddress>> FakeHostResolver::lookup(QString host) {
    // Recorded before the failure check, so failed lookups are listed too.
    lookups.append(host);
    if (failing.contains(host))
        throw Error(QStringLiteral("cannot resolve ") + host + QStringLiteral(": Host not found"));
    co_return QList<QHostAddress>{addressOf(host)};
}

QHostAddress FakeHostResolver::addressOf(const QString& host) {
    if (QHostAddress literal; literal.setAddress(host))
        return literal;
    // The number comes from the size of the table, entries given by the test included: with two
    // names known, the next gets 198.18.0.3.
    if (!addresses.contains(host))
        addresses.insert(host, {QHostAddress(QStringLiteral("198.18.0.%1").arg(addresses.size() + 1))});
    return addresses.value(host).first();
}

} // namespace morvane::test
