/*
 * Merges two notification feeds, one fetched by user type and one with the account's bearer token,
 * and counts what is unread in both. getNotifications and getUnreadCount look in a per-account
 * cache, fetch the broadcasts and then the account's part, and store the result only if no
 * refreshBadge ran meanwhile. markAllRead writes read keys to the preferences, sends marks for the
 * account's items and then calls refreshBadge, which empties both caches and signals the change.
 * The service can go away during a wait, so coroutines that touch members afterwards test a
 * QPointer first.
 */
#include "services/notification_service.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/logger.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/auth_service.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace morvane {

namespace {

const QString kBroadcastPath = QStringLiteral("/app/notifications");
const QString kUserListPath = QStringLiteral("/user/notifications");
const QString kUserUnreadCountPath = QStringLiteral("/user/notifications/unread-count");
const QString kReadKeysPrefix = QStringLiteral("read_notification_keys_");
constexpr milliseconds kListTimeout = 15s;
constexpr milliseconds kCountTimeout = 10s;
constexpr milliseconds kMarkReadTimeout = 10s;
constexpr qint64 kCacheWindowMs = 60'000;

const QString kBroadcastSource = QStringLiteral("broadcast");
const QString kUserSource = QStringLiteral("user");

QString markReadPath(qint64 id) {
    return QStringLiteral("/user/notifications/") + QString::number(id) + QStringLiteral("/read");
}

// Turns a JSON count into an int: null counts as 0, a fraction is cut towards zero (2.9 gives 2)
// and a value outside int's range is clamped, so 1e12 becomes 2147483647. The clamp has to come
// before the cast, because converting an out-of-range double to int is undefined behaviour.
int truncatedCount(const Json& value) {
    if (value.is_null())
        return 0;
    if (!value.is_number())
        throw Error(QStringLiteral("TypeError: \"unread_count\" must be a number, not ") +
                    jsonTypeName(value));
    const double count = value.is_number_float() ? std::trunc(value.get<double>()) : value.get<double>();
    return int(std::clamp<double>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

NotificationService::NotificationService(ApiClient& api, AuthService& auth, Preferences& preferences,
                                         Clock& clock, Logger& logger, QObject* parent)
    : QObject(parent), m_api(api), m_auth(auth), m_preferences(preferences), m_clock(clock),
      m_logger(logger) {}

NotificationService::~NotificationService() = default;

// The prefixes keep the kinds of account apart: user id 7 gives "user_7", guest id " 7 " gives
// "guest_7", and a missing or blank guest id gives "guest_local". The key guards both caches and
// also ends the preferences name of the read keys, so a change of its form would lose sight of the
// marks already stored.
QString NotificationService::accountCacheKey() const {
    const std::optional<AuthUser>& user = m_auth.currentUser();
    if (m_auth.isRegisteredUser())
        return QStringLiteral("user_") + QString::number(*user->id);
    if (user && user->guestId && !user->guestId->trimmed().isEmpty())
        return QStringLiteral("guest_") + user->guestId->trimmed();
    return QStringLiteral("guest_local");
}

// isPremium counts for registered users only; a guest asks for the "free" broadcasts whatever the
// flag says. The order around && matters, since currentUser() may be dereferenced only once
// isRegisteredUser() holds.
QString NotificationService::notificationUserType() const {
    return m_auth.isRegisteredUser() && m_auth.currentUser()->isPremium ? QStringLiteral("premium")
                                                                        : QStringLiteral("free");
}

bool NotificationService::isFresh(qint64 atMs) const {
    // A clock set back must not keep a cache alive for longer than its window.
    const qint64 age = m_clock.nowMs() - atMs;
    // An age of 59,999 ms is still fresh, 60,000 ms is not.
    return age >= 0 && age < kCacheWindowMs;
}

QStringList NotificationService::readKeys(const QString& accountKey) const {
    // An account with nothing stored gives an empty list. The cleaning below touches only this
    // copy; it reaches the preferences when markAllRead writes the list back.
    QStringList keys = m_preferences.getStringList(kReadKeysPrefix + accountKey).value_or(QStringList());
    keys.removeIf([](const QString& key) { return key.trimmed().isEmpty(); });
    keys.removeDuplicates();
    return keys;
}

// The caches are emptied and the generation raised before the signal, so a slot that asks for the
// count straight away misses the cache and loads under the new generation. Loads already under way
// still give their result to their caller but no longer store it.
void NotificationService::refreshBadge() {
    m_listCache.reset();
    m_countCache.reset();
    ++m_cacheGeneration;
    ++m_notificationVersion;
    emit notificationVersionChanged();
}

QCoro::Task<QList<AppNotification>> NotificationService::getNotifications() {
    const QString accountKey = accountCacheKey();
    if (m_listCache && m_listCache->accountKey == accountKey && isFresh(m_listCache->atMs))
        co_return QList<AppNotification>(m_listCache->items);

    // Read before the first wait, so that the comparison after the loads notices a refreshBadge at
    // any point in between: started at 4, with a refresh making it 5, the list is returned but not
    // cached.
    const quint64 generation = m_cacheGeneration;
    QPointer<NotificationService> self(this);
    QList<AppNotification> broadcasts = co_await getBroadcastNotifications();
    if (!self)
        co_return broadcasts;
    QList<AppNotification> items = co_await getUserNotifications();
    if (!self)
        co_return items + broadcasts;

    // Account items first so that they lead among equal dates; undated items count as the epoch.
    items.append(broadcasts);
    // This is local midnight, not zero: at UTC+2 it is -7,200,000 ms. It is computed once here
    // because the comparator runs many times.
    const qint64 undated = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const auto sortKey = [undated](const AppNotification& item) {
        return item.createdAt ? item.createdAt->toMSecsSinceEpoch() : undated;
    };
    // A plain std::sort could shuffle items of equal date and lose the account-first order set up
    // by the append.
    std::stable_sort(
        items.begin(), items.end(),
        [&sortKey](const AppNotification& a, const AppNotification& b) { return sortKey(a) > sortKey(b); });

    if (generation == m_cacheGeneration)
        m_listCache = ListCache{items, m_clock.nowMs(), accountKey};
    m_logger.log(QStringLiteral("NOTIFICATIONS: total ") + QString::number(items.size()) +
                 QStringLiteral(" items"));
    co_return items;
}

// An answer that is not a 200 with a success body throws. getNotifications lets that through to
// its caller, while getUnreadCount catches it and reports 0. After the wait only the response and
// static helpers are used, so no QPointer is needed here.
QCoro::Task<QList<AppNotification>> NotificationService::getBroadcastNotifications() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_type"), notificationUserType());
    ApiRequest request;
    request.path = kBroadcastPath;
    request.query = query;
    request.timeout = kListTimeout;
    m_logger.log(QStringLiteral("NOTIFICATIONS: GET ") + m_api.url(request.path, request.query).toString());

    const ApiResponse response = co_await m_api.send(request);
    const Json object = ApiClient::decodeStrict(response.body);
    if (response.status == 200 && ApiClient::isSuccess(object))
        co_return parseNotificationList(object, kBroadcastSource);
    throw Error(ApiClient::failureText(object, QStringLiteral("Failed to load notifications")));
}

// Guests get an empty list without a request. Whatever is thrown while loading ends as a log line
// and an empty list, and getNotifications then goes on with the broadcasts alone.
QCoro::Task<QList<AppNotification>> NotificationService::getUserNotifications() {
    if (!m_auth.isRegisteredUser())
        co_return {};
    QPointer<NotificationService> self(this);
    try {
        ApiRequest request;
        request.path = kUserListPath;
        request.headers = HeaderForm::BearerOnly;
        request.bearerToken = m_auth.authToken();
        request.timeout = kListTimeout;
        m_logger.log(QStringLiteral("NOTIFICATIONS: GET ") + m_api.url(request.path).toString());

        const ApiResponse response = co_await m_api.send(request);
        const Json object = ApiClient::decodeStrict(response.body);
        if (response.status == 200 && ApiClient::isSuccess(object))
            co_return parseNotificationList(object, kUserSource);
        throw Error(ApiClient::failureText(object, QStringLiteral("Failed to load user notifications")));
    } catch (...) {
        // The failure may arrive after the service is gone, and m_logger is reached through it.
        if (self)
            m_logger.log(QStringLiteral("NOTIFICATIONS: user notifications failed: ") +
                         errorText(std::current_exception()));
    }
    co_return {};
}

// Adds two counts from different places: the broadcasts whose key is not in this device's record,
// and the backend's number for the account. With 5 broadcasts, 2 of them read, and a backend count
// of 4, the result is 3 + 4 = 7.
QCoro::Task<int> NotificationService::getUnreadCount() {
    const QString accountKey = accountCacheKey();
    if (m_countCache && m_countCache->accountKey == accountKey && isFresh(m_countCache->atMs))
        co_return m_countCache->count;

    const quint64 generation = m_cacheGeneration;
    QPointer<NotificationService> self(this);
    try {
        const QList<AppNotification> broadcasts = co_await getBroadcastNotifications();
        if (!self)
            co_return 0;
        const QStringList readList = readKeys(accountKey);
        const QSet<QString> read(readList.begin(), readList.end());
        int unread =
            int(std::count_if(broadcasts.begin(), broadcasts.end(), [&read](const AppNotification& item) {
                return !read.contains(item.readKey());
            }));
        // A failure in there comes back as 0, not as an exception, so the total then holds the
        // unread broadcasts only.
        unread += co_await getUserUnreadCount();
        if (!self)
            co_return 0;
        if (generation == m_cacheGeneration)
            m_countCache = CountCache{unread, m_clock.nowMs(), accountKey};
        co_return unread;
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("NOTIFICATIONS: unread count failed: ") +
                         errorText(std::current_exception()));
    }
    // Reached only after a failure. Nothing was cached on that path, so the next call tries again.
    co_return 0;
}

QCoro::Task<int> NotificationService::getUserUnreadCount() {
    if (!m_auth.isRegisteredUser())
        co_return 0;
    QPointer<NotificationService> self(this);
    try {
        ApiRequest request;
        request.path = kUserUnreadCountPath;
        request.headers = HeaderForm::BearerOnly;
        request.bearerToken = m_auth.authToken();
        request.timeout = kCountTimeout;
        m_logger.log(QStringLiteral("NOTIFICATIONS: GET ") + m_api.url(request.path).toString());

        const ApiResponse response = co_await m_api.send(request);
        const Json object = ApiClient::decodeStrict(response.body);
        if (response.status == 200 && ApiClient::isSuccess(object))
            co_return truncatedCount(member(object, "unread_count"));
        throw Error(ApiClient::failureText(object, QStringLiteral("Failed to load unread count")));
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("NOTIFICATIONS: unread count endpoint failed: ") +
                         errorText(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<> NotificationService::markAllRead(QList<AppNotification> list) {
    if (list.isEmpty())
        co_return;

    // The device's record comes first, so broadcasts count as read even when the backend fails.
    const QString accountKey = accountCacheKey();
    QStringList keys = readKeys(accountKey);
    QSet<QString> known(keys.begin(), keys.end());
    QList<qint64> userIds;
    QSet<qint64> listed;
    for (const AppNotification& item : list) {
        if (item.id <= 0)
            continue;
        const QString key = item.readKey();
        if (!known.contains(key)) {
            known.insert(key);
            keys.append(key);
        }
        // Only the account's own items are marked at the backend, and an id listed twice is sent
        // once.
        if (item.source == kUserSource && !listed.contains(item.id)) {
            listed.insert(item.id);
            userIds.append(item.id);
        }
    }
    m_preferences.setStringList(kReadKeysPrefix + accountKey, keys);

    // A few requests at a time, each sent when one before it has ended: sent all at once they
    // would wait in the HTTP client's queue (six connections to a host) with their time-outs running.
    QPointer<NotificationService> self(this);
    // Position of the next id to send, shared by all senders. With 8 ids, six senders take
    // positions 0 to 5, and the first to finish takes 6.
    const auto next = std::make_shared<qsizetype>(0);
    std::vector<QCoro::Task<>> senders;
    // A QCoro task starts running when it is created, so this loop already sends the first
    // requests and the one below only waits for the senders to end. Two ids start two senders; no
    // ids start none.
    for (qsizetype i = 0; i < std::min<qsizetype>(kMaxMarkReadAtOnce, userIds.size()); ++i)
        senders.push_back(markUserNotificationsRead(userIds, next));
    for (QCoro::Task<>& sender : senders)
        co_await std::move(sender);
    // Comes after the last mark has ended, so that a recount set off by the signal does not
    // overtake the marks on their way to the backend.
    if (self)
        refreshBadge();
}

QCoro::Task<> NotificationService::markUserNotificationsRead(QList<qint64> ids,
                                                             std::shared_ptr<qsizetype> next) {
    QPointer<NotificationService> self(this);
    while (self && *next < ids.size()) {
        // The position moves on before the wait, so no other sender can pick the same id while
        // this request is under way.
        const qint64 id = ids.at((*next)++);
        co_await markUserNotificationRead(id);
    }
}

// The account is checked again for each id, because a sign-out can fall between two requests; the
// remaining ids then end without one. Failures are logged and go no further, so the sender carries
// on with the next id.
QCoro::Task<> NotificationService::markUserNotificationRead(qint64 id) {
    if (!m_auth.isRegisteredUser())
        co_return;
    QPointer<NotificationService> self(this);
    const QString prefix =
        QStringLiteral("NOTIFICATIONS: mark read failed for user notification ") + QString::number(id);
    try {
        ApiRequest request;
        request.method = "PATCH";
        request.path = markReadPath(id);
        request.headers = HeaderForm::BearerOnly;
        request.bearerToken = m_auth.authToken();
        request.timeout = kMarkReadTimeout;
        const ApiResponse response = co_await m_api.send(request);
        if (self && response.status != 200)
            m_logger.log(prefix + QStringLiteral(" status=") + QString::number(response.status));
    } catch (...) {
        if (self)
            m_logger.log(prefix + QStringLiteral(": ") + errorText(std::current_exception()));
    }
}

QList<AppNotification> NotificationService::parseNotificationList(const Json& object,
                                                                  const QString& defaultSource) {
    const Json& list = member(object, "notifications");
    // A null list counts as an empty one, not as a type error.
    if (list.is_null())
        return {};
    if (!list.is_array())
        throw Error(QStringLiteral("TypeError: \"notifications\" must be an array, not ") +
                    jsonTypeName(list));
    QList<AppNotification> items;
    for (const Json& entry : list) {
        // One entry of the wrong type fails the whole list, while an object with an id of 0 or
        // below is merely left out.
        if (!entry.is_object())
            throw Error(QStringLiteral("TypeError: a notification must be an object, not ") +
                        jsonTypeName(entry));
        AppNotification item = AppNotification::fromJson(entry, defaultSource);
        if (item.id > 0)
            items.append(std::move(item));
    }
    return items;
}

} // namespace morvane
