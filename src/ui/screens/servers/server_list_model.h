#pragma once

#include "models/vpn_server.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The server catalogue as the servers tab lists it, one row per server in catalogue order, with
// what the tab adds to each: its latency text, whether it is a favourite and whether it is the
// selected server. Sorting and filtering happen in the proxies above it (ServerListFilter,
// ServerListSort); a change of one server is a dataChanged of its row, a new catalogue a reset.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The servers tab makes its own list")

public:
    enum Role {
        ServerIdRole = Qt::UserRole + 1,
        NameRole,
        CountryRole,
        RegionRole,
        PremiumRole,
        PingRole,     // "Checking...", "<n> ms" or "-- ms"
        PingLineRole, // "Ping: " and the ping text
        FavoriteRole,
        SelectedRole,
        // The sort keys: latency score, then load, then the catalogue's priority.
        LatencyScoreRole,
        LoadRole,
        PriorityRole,
    };
    Q_ENUM(Role)

    // The ping text of a server whose measurement has not answered yet.
    static const QString kChecking;

    using QAbstractListModel::QAbstractListModel;

    // The number a ping text sorts by: 999998 while checking, else its digits read as one whole
    // number, or 999999 when it has none.
    static int latencyScore(const QString& pingText);

    // A new catalogue: every server shows "Checking..." unless `pings` holds its answer.
    void setServers(const QList<VpnServer>& servers, const QHash<qint64, QString>& pings = {});
    const QList<VpnServer>& servers() const { return m_servers; }
    // The catalogue's server with this id, or null.
    const VpnServer* server(qint64 id) const;

    // One measurement answered. An id that is not listed changes nothing.
    void setPing(qint64 id, const QString& pingText);
    QString ping(qint64 id) const;
    void setFavorites(const QSet<qint64>& favorites);
    void setSelectedId(qint64 id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString ping;
        int score = 0;
    };

    void rowChanged(int row, const QList<int>& roles);

    QList<VpnServer> m_servers;
    QList<Row> m_rows;
    QHash<qint64, int> m_rowOf; // server id -> row
    QSet<qint64> m_favorites;
    qint64 m_selectedId = -1;
};

} // namespace morvane
