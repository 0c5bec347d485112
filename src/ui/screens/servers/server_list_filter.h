#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The rows of a ServerListModel that the tab shows: all, or the favourites only, whose name,
// country or region holds the search text (any letter case). It keeps the catalogue order:
// ServerListSort above it sorts.
class ServerListFilter : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The servers tab makes its own list")

public:
    explicit ServerListFilter(QObject* parent = nullptr);

    void setFavoritesOnly(bool favoritesOnly);
    bool favoritesOnly() const { return m_favoritesOnly; }
    // Blanks around the text do not count; an empty text keeps every row.
    void setSearchText(const QString& text);
    QString searchText() const { return m_search; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_favoritesOnly = false;
    QString m_search;
};

} // namespace morvane
