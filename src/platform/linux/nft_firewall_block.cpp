/*
 * Turns block rules into nft script text and runs the nft program to load it, to delete the table
 * or to look for it. apply() and remove() hand a script to run() on standard input, isInPlace()
 * asks for a listing through arguments, and checkAccess() is the same question with the answer
 * dropped. run() only reports how nft ended; its callers turn a failing exit code into an Error
 * through failureText(). Whether the block stands is not remembered here but asked of nft each
 * time.
 */
#include "platform/linux/nft_firewall_block.h"

#include "core/error.h"
#include "platform/process_wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace morvane {

namespace {

const QString kTableName = QStringLiteral("inet ") + QLatin1String(NftFirewallBlock::kTable);

// The failure text of one nft run: its first error line, said plainly when it is about rights.
QString failureText(const QString& error, int exitCode) {
    // Searched in the whole output, not just its first line, so the advice about rights wins over
    // other messages.
    if (error.contains(QLatin1String("Operation not permitted")))
        return QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as root)");
    // nft can print the offending script text below its message, so one line is kept. Empty output
    // with exit code 1 gives "nft ended with status 1".
    const QString line = error.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? QStringLiteral("nft ended with status %1").arg(exitCode) : QStringLiteral("nft: ") + line;
}

bool isIpv6(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Networks as nft writes them, IPv4 and IPv6 apart; anything that is not a network is left out.
void splitNetworks(const QStringList& networks, QStringList& v4, QStringList& v6) {
    for (const QString& network : networks) {
        const auto [address, length] = QHostAddress::parseSubnet(network);
        if (address.isNull())
            continue;
        const QString text = address.toString() + QLatin1Char('/') + QString::number(length);
        (isIpv6(address) ? v6 : v4).append(text);
    }
}

bool isInterfaceName(const QString& name) {
    // The name is written between quotes in the script, so a quote or a space must not get in.
    // Linux interface names have at most 15 characters.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    return valid.match(name).hasMatch();
}

} // namespace

std::unique_ptr<FirewallBlock> createFirewallBlock(Clock& clock) {
    return std::make_unique<NftFirewallBlock>(clock);
}

NftFirewallBlock::NftFirewallBlock(Clock& clock, QString program)
    : m_clock(clock), m_program(std::move(program)) {}

QString NftFirewallBlock::program() const {
    if (!m_program.isEmpty())
        return m_program;
    // Not on an ordinary user's PATH on Debian.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (!found.isEmpty())
        return found;
    for (const char* path : {"/usr/sbin/nft", "/sbin/nft"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    throw Error(QStringLiteral("nftables is not installed (the nft program was not found)"));
}

// Collects the rules of the output and forward chains in two lists and turns them into text only
// at the end. With empty rules, output still accepts loopback, DHCP and neighbour discovery, while
// forward holds nothing but the drop.
QString NftFirewallBlock::script(const BlockRules& rules) {
    QStringList local4;
    QStringList local6;
    splitNetworks(rules.localNetworks, local4, local6);

    QStringList out;
    QStringList forward;
    out << QStringLiteral("oifname \"lo\" accept");
    // An empty or unfit name just leaves the tunnel rules out, so the result blocks more, not
    // less.
    if (isInterfaceName(rules.tunnelInterface)) {
        out << QStringLiteral("oifname \"%1\" accept").arg(rules.tunnelInterface);
        // Forwarded packets pass in both directions: those entering the tunnel match oifname, the
        // replies coming out of it match iifname.
        forward << QStringLiteral("oifname \"%1\" accept").arg(rules.tunnelInterface)
                << QStringLiteral("iifname \"%1\" accept").arg(rules.tunnelInterface);
    }
    for (const BlockRules::Destination& destination : rules.destinations) {
        // A null address would leave a gap after daddr, and one bad rule makes nft refuse the
        // whole script.
        if (destination.address.isNull() || destination.port == 0)
            continue;
        const QString family = isIpv6(destination.address) ? QStringLiteral("ip6") : QStringLiteral("ip");
        // Port 443 gives two rules, one with "tcp dport 443" and one with "udp dport 443". They go
        // to the output chain only, so forwarded traffic cannot use them.
        for (const char* protocol : {"tcp", "udp"})
            out << QStringLiteral("%1 daddr %2 %3 dport %4 accept")
                       .arg(family, destination.address.toString(), QLatin1String(protocol))
                       .arg(destination.port);
    }
    // nft does not accept an empty set in braces, so the rule is written only when there is a
    // network to put in it.
    if (!local4.isEmpty()) {
        const QString rule = QStringLiteral("ip daddr { %1 } accept").arg(local4.join(QStringLiteral(", ")));
        out << rule;
        forward << rule;
    }
    if (!local6.isEmpty()) {
        const QString rule = QStringLiteral("ip6 daddr { %1 } accept").arg(local6.join(QStringLiteral(", ")));
        out << rule;
        forward << rule;
    }
    // DHCP, and the neighbour discovery that DHCPv6 answers need; both stay on the local link.
    out << QStringLiteral("udp sport 68 udp dport 67 accept") << QStringLiteral("udp sport 546 udp dport 547 accept")
        << QStringLiteral("icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept");

    QString text;
    // Adding the table first makes the deletion valid when there was none; the three lines are
    // one transaction.
    text += QStringLiteral("table %1\ndelete table %1\ntable %1 {\n").arg(kTableName);
    // Each chain ends by dropping what it counts, so `nft list table inet morvane_vpn` shows what
    // the block has held back.
    out << QStringLiteral("counter drop");
    // An accept ends the walk through its chain, so this drop must stay the last rule in both
    // lists.
    forward << QStringLiteral("counter drop");
    text += QStringLiteral("\tchain output {\n\t\ttype filter hook output priority filter; policy drop;\n");
    for (const QString& rule : out)
        text += QStringLiteral("\t\t") + rule + QLatin1Char('\n');
    text += QStringLiteral("\t}\n");
    // Programs behind this computer (virtual machines, containers) are held back too.
    text += QStringLiteral("\tchain forward {\n\t\ttype filter hook forward priority filter; policy drop;\n");
    for (const QString& rule : forward)
        text += QStringLiteral("\t\t") + rule + QLatin1Char('\n');
    text += QStringLiteral("\t}\n}\n");
    return text;
}

namespace {
// nft reads its script from standard input.
const QStringList kFromInput{QStringLiteral("-f"), QStringLiteral("-")};
} // namespace

QCoro::Task<> NftFirewallBlock::apply(BlockRules rules) {
    const Outcome outcome = co_await run(kFromInput, script(rules).toUtf8());
    if (outcome.exitCode != 0)
        throw Error(failureText(outcome.error, outcome.exitCode));
}

QCoro::Task<> NftFirewallBlock::remove() {
    // The same add-then-delete pair as in script(), with no new table after it: removing a block
    // that is not there succeeds too.
    const QString text = QStringLiteral("table %1\ndelete table %1\n").arg(kTableName);
    const Outcome outcome = co_await run(kFromInput, text.toUtf8());
    if (outcome.exitCode != 0)
        throw Error(failureText(outcome.error, outcome.exitCode));
}

QCoro::Task<bool> NftFirewallBlock::isInPlace() {
    const QStringList arguments{QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                                QString::fromLatin1(kTable)};
    const Outcome outcome = co_await run(arguments, QByteArray());
    if (outcome.exitCode == 0)
        co_return true;
    // This wording means the table is absent. Other failures throw, so false is never returned
    // merely because nft could not answer.
    if (outcome.error.contains(QLatin1String("No such file or directory")))
        co_return false;
    throw Error(failureText(outcome.error, outcome.exitCode));
}

QCoro::Task<> NftFirewallBlock::checkAccess() {
    // Reading the firewall needs the same rights as changing it.
    co_await isInPlace();
}

QCoro::Task<NftFirewallBlock::Outcome> NftFirewallBlock::run(QStringList arguments, QByteArray input) {
    const QString executable = program();
    auto process = std::make_unique<QProcess>();
    process->setProgram(executable);
    process->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // its messages are read
    process->setProcessEnvironment(environment);
    process->start();
    if (!co_await processStarted(process.get()))
        throw Error(QStringLiteral("cannot run ") + executable + QStringLiteral(": ") + process->errorString());
    if (!input.isEmpty())
        process->write(input);
    // nft reads until the end of its input; without this it would wait for more until the timeout.
    // QProcess still sends what was written before closing.
    process->closeWriteChannel();
    if (!co_await processEnded(process.get(), m_clock, kTimeout)) {
        process->kill();
        // Waits for the killed process to end, since destroying a QProcess that still runs blocks
        // the thread.
        co_await processEnded(process.get(), m_clock, kEndAfterKill);
        throw Error(QStringLiteral("nft did not answer in time"));
    }
    Outcome outcome;
    // A crashed nft has no exit code of its own; -1 makes the callers' test for a non-zero code
    // catch it.
    outcome.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    outcome.error = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    co_return outcome;
}

} // namespace morvane
