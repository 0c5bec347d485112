/*
 * Keeps the server catalogue beside per-row latency texts and answers views by role. setServers
 * refills the lists inside one model reset: m_servers and m_rows share row numbers, and m_rowOf
 * leads from an id to its row. Later changes store the new value first and then announce the rows
 * and roles concerned through rowChanged, because the proxies above read data() again while the
 * signal is being delivered.
 */
#include "ui/screens/servers/server_list_model.h"

#include <QStringBuilder>

namespace morvane {

const QString ServerListModel::kChecking = QStringLiteral("Checking...");

// "42 ms" gives 42 and "-- ms" gives 999999. Waiting servers score 999998, one step ahead of those
// without a number.
int ServerListModel::latencyScore(const QString& pingText) {
    if (pingText == kChecking)
        return 999998;
    qint64 value = 0;
    bool any = false;
    for (const QChar c : pingText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        any = true;
        // The cap at each digit keeps the value at or below 9999999 before it is cut, so a digit
        // run of whatever length cannot overflow.
        value = std::min<qint64>(value * 10 + (c.unicode() - '0'), 999999);
    }
    return any ? int(value) : 999999;
}

void ServerListModel::setServers(const QList<VpnServer>& servers, const QHash<qint64, QString>& pings) {
    beginResetModel();
    m_servers = servers;
    m_rows.clear();
    m_rows.reserve(servers.size());
    m_rowOf.clear();
    m_rowOf.reserve(servers.size());
    for (int row = 0; row < m_servers.size(); ++row) {
        const QString ping = pings.value(m_servers[row].id, kChecking);
        m_rows.append({ping, latencyScore(ping)});
    }
    // Should the catalogue list an id twice, answers go to its first row.
    for (int row = int(m_servers.size()) - 1; row >= 0; --row)
        m_rowOf.insert(m_servers[row].id, row);
    endResetModel();
}

// The pointer aims into m_servers, so it must not be kept across setServers.
const VpnServer* ServerListModel::server(qint64 id) const {
    const auto it = m_rowOf.constFind(id);
    return it == m_rowOf.cend() ? nullptr : &m_servers[*it];
}

void ServerListModel::setPing(qint64 id, const QString& pingText) {
    const auto it = m_rowOf.constFind(id);
    if (it == m_rowOf.cend())
        return;
    Row& row = m_rows[*it];
    if (row.ping == pingText)
        return;
    row.ping = pingText;
    row.score = latencyScore(pingText);
    // LatencyScoreRole must be named here: ServerListSort reads the keys again only for a sort
    // role or an empty role list.
    rowChanged(*it, {PingRole, PingLineRole, LatencyScoreRole});
}

QString ServerListModel::ping(qint64 id) const {
    const auto it = m_rowOf.constFind(id);
    return it == m_rowOf.cend() ? QString() : m_rows[*it].ping;
}

void ServerListModel::setFavorites(const QSet<qint64>& favorites) {
    // The ids in just one of the two sets: going from {1, 2} to {2, 3} announces 1 and 3, not 2.
    const QSet<qint64> changed = (favorites - m_favorites) + (m_favorites - favorites);
    m_favorites = favorites;
    for (int row = 0; row < m_servers.size(); ++row) {
        if (changed.contains(m_servers[row].id))
            rowChanged(row, {FavoriteRole});
    }
}

void ServerListModel::setSelectedId(qint64 id) {
    if (id == m_selectedId)
        return;
    const qint64 old = m_selectedId;
    m_selectedId = id;
    // A scan instead of m_rowOf, which knows one row per id, so that repeated ids are all updated.
    // An id that is not listed matches no row.
    for (int row = 0; row < m_servers.size(); ++row) {
        if (m_servers[row].id == old || m_servers[row].id == id)
            rowChanged(row, {SelectedRole});
    }
}

void ServerListModel::rowChanged(int row, const QList<int>& roles) {
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, roles);
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_servers.size());
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes of another model or past the end, so both lookups below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VpnServer& server = m_servers[index.row()];
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return server.serverName;
    case ServerIdRole:
        return server.id;
    case CountryRole:
        return server.country;
    case RegionRole:
        return server.region;
    case PremiumRole:
        return server.isPremium;
    case PingRole:
        return row.ping;
    case PingLineRole:
        return QString(QStringLiteral("Ping: ") % row.ping);
    case FavoriteRole:
        return m_favorites.contains(server.id);
    case SelectedRole:
        return server.id == m_selectedId;
    case LatencyScoreRole:
        return row.score;
    case LoadRole:
        return server.loadPercent;
    case PriorityRole:
        return server.priorityOrder;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {{ServerIdRole, "serverId"}, {NameRole, "name"},
            {CountryRole, "country"},   {RegionRole, "region"},
            {PremiumRole, "premium"},   {PingRole, "ping"},
            {PingLineRole, "pingLine"}, {FavoriteRole, "favorite"},
            {SelectedRole, "selected"}, {LatencyScoreRole, "latencyScore"},
            {LoadRole, "load"},         {PriorityRole, "priority"}};
}

} // namespace morvane
