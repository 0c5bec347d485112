#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The servers in the order the tab shows them: ascending latency score, then load, then the
// catalogue's priority; rows equal in all three keep their order below.
//
// A QSortFilterProxyModel re-sorts a changed row with a layout change, which a QML list answers by
// rebinding every delegate and losing the current item. Here a row whose keys change moves to its
// place with one row move, so the view's delegates, scroll position and current item follow it;
// rows that come and go below are inserted and removed one by one, and a new catalogue below is
// one reset.
class ServerListSort : public QAbstractProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The servers tab makes its own list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Larger changes below than this are one reset: it is cheaper for the view than many
    // single rows, and such a change (a new search, another tab) is a new list anyway.
    static constexpr int kLargeChange = 64;

    explicit ServerListSort(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    int count() const { return int(m_order.size()); }

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Keys {
        int score = 0;
        qint64 load = 0;
        qint64 priority = 0;
    };

    Keys keysOf(int sourceRow) const;
    bool less(int sourceA, int sourceB) const;
    // Where `sourceRow` belongs among the rows of m_order other than the one at `skip`.
    int placeFor(int sourceRow, int skip) const;
    void rebuild();
    void renumberFrom(int position);

    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onAboutToReset();
    void onReset();

    QList<int> m_order;    // position -> source row
    QList<int> m_position; // source row -> position
    QList<Keys> m_keys;    // source row -> its sort keys
    bool m_resetting = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace morvane
