/*
 * Keeps the source's rows in sorted order and turns changes of the source into matching signals of
 * its own. m_order and m_position are inverses of each other and must agree again before the end
 * signal of a change goes out, as views read back at that point. Small inserts, removals and key
 * changes are handled row by row. Large ones, moves and resets pass through onAboutToReset and
 * onReset, with m_resetting marking the time between them.
 */
#include "ui/screens/servers/server_list_sort.h"

#include "ui/screens/servers/server_list_model.h"

#include <algorithm>
#include <numeric>

namespace morvane {

ServerListSort::ServerListSort(QObject* parent) : QAbstractProxyModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &ServerListSort::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ServerListSort::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ServerListSort::countChanged);
}

void ServerListSort::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // The handlers rely on the row numbers they get, so signals of a former source must not reach
    // them once the lists describe the new one.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        m_connections = {
            connect(source, &QAbstractItemModel::dataChanged, this, &ServerListSort::onDataChanged),
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    &ServerListSort::onRowsAboutToBeInserted),
            connect(source, &QAbstractItemModel::rowsInserted, this, &ServerListSort::onRowsInserted),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    &ServerListSort::onRowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this, &ServerListSort::onRowsRemoved),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ServerListSort::onAboutToReset),
            connect(source, &QAbstractItemModel::modelReset, this, &ServerListSort::onReset),
            // Moves and layout changes do not happen below (a filter in catalogue order); should
            // they, the order is made again.
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                    &ServerListSort::onAboutToReset),
            connect(source, &QAbstractItemModel::layoutChanged, this, &ServerListSort::onReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &ServerListSort::onAboutToReset),
            connect(source, &QAbstractItemModel::rowsMoved, this, &ServerListSort::onReset),
        };
    }
    rebuild();
    endResetModel();
}

// ---- Order ----

ServerListSort::Keys ServerListSort::keysOf(int sourceRow) const {
    const QModelIndex row = sourceModel()->index(sourceRow, 0);
    return {row.data(ServerListModel::LatencyScoreRole).toInt(),
            row.data(ServerListModel::LoadRole).toLongLong(),
            row.data(ServerListModel::PriorityRole).toLongLong()};
}

// The source row as last key makes this a strict order without ties, so std::sort, which is not
// stable, still has one possible result and placeFor one possible place.
bool ServerListSort::less(int sourceA, int sourceB) const {
    const Keys& a = m_keys[sourceA];
    const Keys& b = m_keys[sourceB];
    return std::tie(a.score, a.load, a.priority, sourceA) < std::tie(b.score, b.load, b.priority, sourceB);
}

int ServerListSort::placeFor(int sourceRow, int skip) const {
    // Binary search over m_order without the entry at `skip` (none when skip is -1).
    int low = 0;
    int high = int(m_order.size()) - (skip >= 0 ? 1 : 0);
    while (low < high) {
        const int mid = (low + high) / 2;
        // Steps over the skipped entry: with five entries and skip 1, positions 0 to 3 stand for
        // entries 0, 2, 3 and 4. The result therefore counts places as if the row had already been
        // taken out.
        const int at = skip >= 0 && mid >= skip ? mid + 1 : mid;
        if (less(m_order[at], sourceRow))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void ServerListSort::rebuild() {
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    m_keys.resize(rows);
    for (int row = 0; row < rows; ++row)
        m_keys[row] = keysOf(row);
    m_order.resize(rows);
    std::iota(m_order.begin(), m_order.end(), 0);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return less(a, b); });
    m_position.resize(rows);
    renumberFrom(0);
}

// Entries before the given position do not shift when a row is inserted or removed there, so their
// numbers still hold.
void ServerListSort::renumberFrom(int position) {
    for (int p = position; p < m_order.size(); ++p)
        m_position[m_order[p]] = p;
}

// ---- Changes below ----

void ServerListSort::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    // While a reset is open the lists may not fit the source; rebuild reads all keys afresh at its
    // end.
    if (m_resetting || topLeft.parent().isValid())
        return;
    const bool keysMayChange = roles.isEmpty() || roles.contains(ServerListModel::LatencyScoreRole) ||
                               roles.contains(ServerListModel::LoadRole) ||
                               roles.contains(ServerListModel::PriorityRole);
    // One row at a time: rows not reached yet keep their old keys, so m_order stays sorted by
    // m_keys for the next binary search.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (keysMayChange) {
            m_keys[row] = keysOf(row);
            const int from = m_position[row];
            const int to = placeFor(row, from);
            // A row going from 1 to 3 is announced with destination 4, one going from 3 to 1 with
            // destination 1.
            if (to != from) {
                // beginMoveRows names the destination as the row the moved one goes before.
                beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
                m_order.move(from, to);
                for (int p = std::min(from, to); p <= std::max(from, to); ++p)
                    m_position[m_order[p]] = p;
                endMoveRows();
            }
        }
        // Sent even without a move, at the place the row has now, so that changes of text or
        // favourite reach the view.
        const QModelIndex changed = index(m_position[row], 0);
        emit dataChanged(changed, changed, roles);
    }
}

// The reset has to open before the source grows. 64 new rows are still inserted singly, 65 are one
// reset.
void ServerListSort::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
    if (!parent.isValid() && last - first + 1 > kLargeChange)
        onAboutToReset();
}

void ServerListSort::onRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (m_resetting) {
        onReset();
        return;
    }
    const int count = last - first + 1;
    // Old rows at or behind the insertion get their new source numbers: with one row inserted at
    // 1, an order of 2, 0, 1 becomes 3, 0, 2.
    for (int& sourceRow : m_order) {
        if (sourceRow >= first)
            sourceRow += count;
    }
    m_keys.insert(first, count, Keys{});
    // The -1 stands until the row is placed below; mapFromSource answers it with an invalid index.
    m_position.insert(first, count, -1);
    for (int row = first; row <= last; ++row)
        m_keys[row] = keysOf(row);
    renumberFrom(0);
    for (int row = first; row <= last; ++row) {
        const int to = placeFor(row, -1);
        beginInsertRows({}, to, to);
        m_order.insert(to, row);
        renumberFrom(to);
        endInsertRows();
    }
}

void ServerListSort::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (last - first + 1 > kLargeChange) {
        onAboutToReset();
        return;
    }
    // The rows leave here, while the rows below still have their numbers.
    for (int row = first; row <= last; ++row) {
        // Looked up in each round, since the removal before may have moved this row up.
        const int at = m_position[row];
        beginRemoveRows({}, at, at);
        m_order.remove(at);
        renumberFrom(at);
        endRemoveRows();
    }
}

void ServerListSort::onRowsRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (m_resetting) {
        onReset();
        return;
    }
    // The rows have already left m_order, so only the numbers close up and no signal is sent:
    // after removing rows 1 and 2, source row 3 becomes 1.
    const int count = last - first + 1;
    for (int& sourceRow : m_order) {
        if (sourceRow > last)
            sourceRow -= count;
    }
    m_keys.remove(first, count);
    m_position.remove(first, count);
    renumberFrom(0);
}

void ServerListSort::onAboutToReset() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void ServerListSort::onReset() {
    if (!m_resetting)
        return;
    rebuild();
    // Cleared before endResetModel, so a source change made in answer to the reset is handled as a
    // new one.
    m_resetting = false;
    endResetModel();
}

// ---- Mapping ----

QModelIndex ServerListSort::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= m_order.size())
        return {};
    return sourceModel()->index(m_order[proxyIndex.row()], proxyIndex.column());
}

QModelIndex ServerListSort::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_position.size())
        return {};
    const int at = m_position[sourceIndex.row()];
    return at < 0 ? QModelIndex() : index(at, sourceIndex.column());
}

QModelIndex ServerListSort::index(int row, int column, const QModelIndex& parent) const {
    // A valid parent or a column other than 0 yields nothing, as the list is flat with one column.
    if (parent.isValid() || row < 0 || row >= m_order.size() || column != 0)
        return {};
    return createIndex(row, column);
}

QModelIndex ServerListSort::parent(const QModelIndex&) const {
    return {};
}

int ServerListSort::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_order.size());
}

int ServerListSort::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QHash<int, QByteArray> ServerListSort::roleNames() const {
    return sourceModel() ? sourceModel()->roleNames() : QHash<int, QByteArray>{};
}

} // namespace morvane
