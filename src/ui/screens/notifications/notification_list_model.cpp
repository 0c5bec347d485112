/*
 * Holds the notifications as a flat list and gives the view each one's title, message and date
 * text by role. The content changes only by replacing the whole list, which resets the model.
 */
#include "ui/screens/notifications/notification_list_model.h"

#include "ui/format.h"

namespace morvane {

int NotificationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AppNotification& item = m_items.at(index.row());
    switch (role) {
    case TitleRole:
        return item.title;
    case MessageRole:
        return item.message;
    case DateTextRole:
        return dateText(item.createdAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationListModel::roleNames() const {
    return {{TitleRole, "title"}, {MessageRole, "message"}, {DateTextRole, "dateText"}};
}

void NotificationListModel::setItems(QList<AppNotification> items) {
    // Compared before the move, while the old size is still there. The signal waits until after
    // the reset, so listeners read the new count; three items replaced by three others give no
    // countChanged.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

QString NotificationListModel::dateText(const std::optional<QDateTime>& createdAt) {
    // A date that is present but invalid counts as none.
    if (!createdAt || !createdAt->isValid())
        return {};
    return format::localDate(*createdAt);
}

} // namespace morvane
