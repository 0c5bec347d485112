#pragma once

#include "models/app_notification.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The cards of the notifications page, in the order the service gave them.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("NotificationListModel belongs to the notifications page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        MessageRole,
        // The creation date as "yyyy-MM-dd" in local time; empty when the item has none.
        DateTextRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A whole new list (each load replaces the last one).
    void setItems(QList<AppNotification> items);

    // The year (not padded), the month and the day, two digits each; empty without a date.
    static QString dateText(const std::optional<QDateTime>& createdAt);

signals:
    void countChanged();

private:
    QList<AppNotification> m_items;
};

} // namespace morvane
