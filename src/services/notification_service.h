#pragma once

#include "models/app_notification.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace morvane {

class ApiClient;
class AuthService;
class Clock;
class Logger;
class Preferences;

// Broadcasts for all free or all premium users plus the signed-in account's own notifications,
// merged newest first, and the unread count behind the home screen's badge. Broadcasts are
// marked read on this device, per account; account notifications at the backend. The list and
// the count are each cached for a minute per account.
class NotificationService : public QObject {
    Q_OBJECT
    // Raised by one whenever the badge must count again.
    Q_PROPERTY(int notificationVersion READ notificationVersion NOTIFY notificationVersionChanged)

public:
    // Read marks in flight at once: the HTTP client's connections to one host.
    static constexpr int kMaxMarkReadAtOnce = 6;

    NotificationService(ApiClient& api, AuthService& auth, Preferences& preferences, Clock& clock,
                        Logger& logger, QObject* parent = nullptr);
    ~NotificationService() override;

    // Newest first, undated last. Fails when the broadcast list cannot be loaded; a failure of
    // the account's own list only shortens the result.
    QCoro::Task<QList<AppNotification>> getNotifications();
    // Never fails: 0 when the count cannot be had.
    QCoro::Task<int> getUnreadCount();
    // Remembers every listed item as read on this device, tells the backend about the account's
    // own items, then refreshes the badge. Never fails.
    QCoro::Task<> markAllRead(QList<AppNotification> list);
    // Empties both caches and raises notificationVersion.
    void refreshBadge();

    int notificationVersion() const { return m_notificationVersion; }

    // The "notifications" array of a successful answer, without items whose id is not positive.
    // Fails when it is not an array or an item is not an object.
    static QList<AppNotification> parseNotificationList(const Json& object, const QString& defaultSource);

signals:
    void notificationVersionChanged();

private:
    struct ListCache {
        QList<AppNotification> items;
        qint64 atMs = 0;
        QString accountKey;
    };
    struct CountCache {
        int count = 0;
        qint64 atMs = 0;
        QString accountKey;
    };

    QString accountCacheKey() const;
    QString notificationUserType() const;
    bool isFresh(qint64 atMs) const;
    // The stored read keys of an account without blank entries, in stored order.
    QStringList readKeys(const QString& accountKey) const;

    QCoro::Task<QList<AppNotification>> getBroadcastNotifications();
    QCoro::Task<QList<AppNotification>> getUserNotifications();
    QCoro::Task<int> getUserUnreadCount();
    QCoro::Task<> markUserNotificationRead(qint64 id);
    // Sends the read mark of ids[*next], and the next one not yet taken, until none is left.
    QCoro::Task<> markUserNotificationsRead(QList<qint64> ids, std::shared_ptr<qsizetype> next);

    ApiClient& m_api;
    AuthService& m_auth;
    Preferences& m_preferences;
    Clock& m_clock;
    Logger& m_logger;

    std::optional<ListCache> m_listCache;
    std::optional<CountCache> m_countCache;
    // Loads started before the last refreshBadge carry stale data and must not refill the caches.
    quint64 m_cacheGeneration = 0;
    int m_notificationVersion = 0;
};

} // namespace morvane
