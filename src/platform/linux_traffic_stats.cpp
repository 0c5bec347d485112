/*
 * Gives one reading of received and sent bytes, preferring the tunnel adapter and falling back to
 * a sum over the machine's adapters. The files are read afresh each time and the object holds only
 * the two root folders, so no reading depends on an earlier one. An unreadable counter becomes an
 * empty result, not a zero, which lets read() tell a missing adapter from an idle one.
 */
#include "platform/linux_traffic_stats.h"

#include <QFile>

namespace morvane {

namespace {

// Text that is not a number, a negative value or one too large for qint64 counts as unreadable.
std::optional<qint64> readCounter(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

LinuxTrafficStatsService::LinuxTrafficStatsService(QString sysClassNetRoot, QString procRoot)
    : m_sysClassNetRoot(std::move(sysClassNetRoot)), m_procRoot(std::move(procRoot)) {}

QCoro::Task<std::optional<TrafficStatsSnapshot>> LinuxTrafficStatsService::getSnapshot() {
    co_return read();
}

std::optional<TrafficStatsSnapshot> LinuxTrafficStatsService::read() const {
    const std::optional<TrafficStatsSnapshot> tunnel = readTunnelAdapter();
    // Traffic in one direction is enough to prefer the tunnel.
    if (tunnel && (tunnel->rxBytes > 0 || tunnel->txBytes > 0))
        return tunnel;
    if (std::optional<TrafficStatsSnapshot> all = readAllAdapters()) {
        // True when the adapter exists with both counters at 0, false when it could not be read.
        all->tunnelAdapterAtZero = tunnel.has_value();
        return all;
    }
    // Reached when the sum is unavailable too: the result is then the tunnel's zero reading, or
    // empty.
    return tunnel;
}

std::optional<TrafficStatsSnapshot> LinuxTrafficStatsService::readTunnelAdapter() const {
    const QString folder =
        m_sysClassNetRoot + QLatin1Char('/') + QLatin1String(tunnelAdapter) + QStringLiteral("/statistics/");
    const std::optional<qint64> rx = readCounter(folder + QStringLiteral("rx_bytes"));
    const std::optional<qint64> tx = readCounter(folder + QStringLiteral("tx_bytes"));
    if (!rx || !tx)
        return std::nullopt;
    return TrafficStatsSnapshot{*rx, *tx, -1, -1};
}

std::optional<TrafficStatsSnapshot> LinuxTrafficStatsService::readAllAdapters() const {
    QFile file(m_procRoot + QStringLiteral("/net/dev"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "  eth0: <8 receive fields> <8 transmit fields>" after two header lines; bytes come first in each half.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 || !lines.at(0).contains('|'))
        return std::nullopt;
    TrafficStatsSnapshot sum{0, 0, -1, -1, TrafficSource::WholeMachine};
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        // Loopback traffic stays inside the machine and would inflate the sum.
        if (line.left(colon).trimmed() == "lo")
            continue;
        // simplified() turns runs of padding into single spaces, which keeps the field positions
        // fixed. In "eth0: 100 1 0 0 0 0 0 0 200 2", field 0 gives 100 received and field 8 gives
        // 200 sent.
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() < 9)
            continue;
        bool rxOk = false;
        bool txOk = false;
        const qint64 rx = fields.at(0).toLongLong(&rxOk);
        const qint64 tx = fields.at(8).toLongLong(&txOk);
        if (!rxOk || !txOk || rx < 0 || tx < 0)
            continue;
        sum.rxBytes += rx;
        sum.txBytes += tx;
    }
    // Still a valid reading of 0 and 0 when no line could be counted.
    return sum;
}

} // namespace morvane
