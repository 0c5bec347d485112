#pragma once

#include "ui/page_state.h"
#include "ui/screens/notifications/notification_list_model.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The notifications page, one state per opening: the opening loads the list and marks it read; the
// body shows the load (a spinner), its failure, an empty list, or the cards. A load that ends
// after the page closed changes nothing shown.
class NotificationsScreenState : public morvane::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator makes one for each opening of the page")
    Q_PROPERTY(morvane::NotificationsScreenState::Body body READ body NOTIFY bodyChanged)
    // The empty-state card of the Failed and Empty bodies; empty for the others.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY bodyChanged)
    // A refresh runs: true until the load it started has ended.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // The refresh that runs was started by pulling the list down: its indicator shows until the
    // load has ended.
    Q_PROPERTY(bool pulling READ pulling NOTIFY refreshingChanged)
    Q_PROPERTY(morvane::NotificationListModel* model READ model CONSTANT)

public:
    // The services it uses.
    struct Services {
        NotificationService& notifications;
    };

    enum class Body { Loading, Failed, Empty, List };
    Q_ENUM(Body)

    static const QString kFailedTitle;
    static const QString kEmptyTitle;
    static const QString kEmptyMessage;

    // Opens with the first load running.
    NotificationsScreenState(Services services, Navigator& navigator, QObject* parent = nullptr);

    Body body() const { return m_body; }
    QString emptyTitle() const;
    QString emptyMessage() const;
    bool refreshing() const { return m_refreshing; }
    bool pulling() const { return m_refreshing && m_pulled; }
    NotificationListModel* model() { return &m_model; }

    // The refresh button and F5: a new load replaces the one shown.
    Q_INVOKABLE void refresh();
    // Pull-to-refresh: the same, with the pull's indicator.
    Q_INVOKABLE void pullRefresh();

signals:
    void bodyChanged();
    void refreshingChanged();

private:
    QCoro::Task<> load(quint64 generation);
    void setBody(Body body, QString errorText = {});
    void startRefresh(bool pulled);
    void setRefreshing(bool refreshing);

    Services m_services;
    NotificationListModel m_model;
    Body m_body = Body::Loading;
    QString m_errorText;
    bool m_refreshing = false;
    bool m_pulled = false;
    // The load whose outcome is shown: the last one started.
    quint64 m_generation = 0;
};

} // namespace morvane
