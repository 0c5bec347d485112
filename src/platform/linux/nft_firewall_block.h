#pragma once

#include "core/clock.h"
#include "platform/firewall_block.h"

namespace morvane {

// The block as one nftables table of the client's own, "inet morvane_vpn" (IPv4 and IPv6 alike),
// written by the nft program. Every change is one nft transaction: the table is replaced whole,
// so no packet passes between the old rules and the new ones. Other tables are never touched.
class NftFirewallBlock final : public FirewallBlock {
public:
    static constexpr auto kTable = "morvane_vpn";
    static constexpr milliseconds kTimeout = 10s;
    // How long an nft that did not answer may take to end once killed.
    static constexpr milliseconds kEndAfterKill = 1s;

    // program: the nft program; empty: found on the PATH, or in /usr/sbin or /sbin.
    explicit NftFirewallBlock(Clock& clock, QString program = {});

    QCoro::Task<> apply(BlockRules rules) override;
    QCoro::Task<> remove() override;
    QCoro::Task<bool> isInPlace() override;
    QCoro::Task<> checkAccess() override;

    // The nft script that replaces the client's table with one holding these rules.
    static QString script(const BlockRules& rules);

private:
    struct Outcome {
        int exitCode = 0;
        QString error; // what nft printed on stderr
    };
    // Runs nft with these arguments and `input` on its standard input. Fails when it cannot be run.
    QCoro::Task<Outcome> run(QStringList arguments, QByteArray input);
    QString program() const;

    Clock& m_clock;
    QString m_program;
};

} // namespace morvane
