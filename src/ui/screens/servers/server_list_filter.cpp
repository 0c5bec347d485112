#include "ui/screens/servers/server_list_filter.h"

#include "ui/screens/servers/server_list_model.h"

namespace morvane {

ServerListFilter::ServerListFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // A favourite toggled on the Favorites tab comes and goes at once; other changes of a row
    // (its latency, its selection) never change whether it shows.
    setFilterRole(ServerListModel::FavoriteRole);
    setDynamicSortFilter(true);
}

void ServerListFilter::setFavoritesOnly(bool favoritesOnly) {
    if (favoritesOnly == m_favoritesOnly)
        return;
    m_favoritesOnly = favoritesOnly;
    invalidateRowsFilter();
}

void ServerListFilter::setSearchText(const QString& text) {
    const QString search = text.trimmed();
    if (search == m_search)
        return;
    m_search = search;
    invalidateRowsFilter();
}

bool ServerListFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_favoritesOnly && !row.data(ServerListModel::FavoriteRole).toBool())
        return false;
    if (m_search.isEmpty())
        return true;
    for (const int role :
         {ServerListModel::NameRole, ServerListModel::CountryRole, ServerListModel::RegionRole}) {
        if (row.data(role).toString().contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace morvane
