#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The home screen's four tabs in their order, as the bottom bar and the side menu list them: each
// entry's tab (a HomeScreenState::Tab), its name and its icon (a name in the icon font's table).
class TabEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tab entries belong to the home screen")

public:
    enum Role { TabRole = Qt::UserRole + 1, NameRole, IconRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace morvane
