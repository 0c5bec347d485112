#include "ui/screens/notifications/notifications_screen_state.h"

#include "core/error.h"
#include "services/notification_service.h"

#include <QPointer>

namespace morvane {

const QString NotificationsScreenState::kFailedTitle = QStringLiteral("Could not load notifications");
const QString NotificationsScreenState::kEmptyTitle = QStringLiteral("No notifications yet");
const QString NotificationsScreenState::kEmptyMessage =
    QStringLiteral("Important package, server, and app updates will appear here.");

NotificationsScreenState::NotificationsScreenState(Services services, Navigator& navigator, QObject* parent)
    : PageState(navigator, parent), m_services(services), m_model(this) {
    load(++m_generation);
}

QString NotificationsScreenState::emptyTitle() const {
    switch (m_body) {
    case Body::Failed:
        return kFailedTitle;
    case Body::Empty:
        return kEmptyTitle;
    default:
        return {};
    }
}

QString NotificationsScreenState::emptyMessage() const {
    switch (m_body) {
    case Body::Failed:
        return m_errorText;
    case Body::Empty:
        return kEmptyMessage;
    default:
        return {};
    }
}

void NotificationsScreenState::refresh() {
    startRefresh(false);
}

void NotificationsScreenState::pullRefresh() {
    startRefresh(true);
}

void NotificationsScreenState::startRefresh(bool pulled) {
    if (!isOpen())
        return;
    const bool wasPulling = pulling();
    m_pulled = pulled;
    // When a button refresh is running and the list is then pulled, pulling() turns true while
    // m_refreshing already is. setRefreshing(true) would emit nothing, so the change is announced
    // here.
    if (m_refreshing && pulling() != wasPulling)
        emit refreshingChanged();
    setRefreshing(true);
    load(++m_generation);
}

QCoro::Task<> NotificationsScreenState::load(quint64 generation) {
    // This object may be destroyed during a co_await, so self is checked before any member is used
    // again.
    QPointer<NotificationsScreenState> self(this);
    setBody(Body::Loading);
    QList<AppNotification> list;
    std::exception_ptr failure;
    try {
        list = co_await m_services.notifications.getNotifications();
        if (!self)
            co_return;
        // The read marks go out even when the page has closed meanwhile: the user has opened it.
        co_await m_services.notifications.markAllRead(list);
    } catch (...) {
        // An error from either call, fetching or marking read, leads to the Failed body.
        failure = std::current_exception();
    }
    // A superseded load leaves m_refreshing alone: the newer load still runs and clears it when it
    // ends.
    if (!self || generation != m_generation)
        co_return;
    setRefreshing(false);
    if (!isOpen())
        co_return;
    if (failure) {
        m_model.setItems({});
        setBody(Body::Failed, withoutExceptionPrefixes(errorText(failure)));
        co_return;
    }
    // Read before the move, which may leave list empty.
    const bool empty = list.isEmpty();
    m_model.setItems(std::move(list));
    setBody(empty ? Body::Empty : Body::List);
}

void NotificationsScreenState::setBody(Body body, QString errorText) {
    if (body == m_body && errorText == m_errorText)
        return;
    m_body = body;
    m_errorText = std::move(errorText);
    emit bodyChanged();
}

void NotificationsScreenState::setRefreshing(bool refreshing) {
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

} // namespace morvane
