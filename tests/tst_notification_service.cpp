/*
 * Runs the notification service against a scripted backend and a virtual clock, and checks how it
 * reads, merges, caches, counts and marks notifications. Before each test a new fixture and a
 * service built on its parts are made, so sign-ins, preferences, recorded requests and log lines
 * start afresh. A test signs in, scripts the backend's answers and then either runs a call to its
 * end or starts it and looks at it while it is pending. The number of requests the backend saw
 * tells whether an answer came from the cache. Times without a zone depend on the local zone that
 * is set once, before the first test.
 */
#include "services/notification_service.h"
#include "support/service_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>

using namespace morvane;
using namespace morvane::test;

namespace {

// Without a date the key is left out altogether, which is not the same input as a null or an empty
// text.
Json item(qint64 id, const char* createdAt = nullptr) {
    Json object = {{"id", id}, {"title", "Title " + std::to_string(id)}};
    if (createdAt)
        object["created_at"] = createdAt;
    return object;
}

FakeResponse listAnswer(const Json& items) {
    return FakeResponse::json({{"success", true}, {"notifications", items}});
}

// A read key is the source and the id, such as "user:3", so one comparison of keys checks the
// origin, the identity and the order of a whole list.
QStringList readKeysOf(const QList<AppNotification>& list) {
    QStringList keys;
    for (const AppNotification& notification : list)
        keys.append(notification.readKey());
    return keys;
}

// Every bracket is closed, so the text is well formed and only a limit on depth can refuse it.
QByteArray deeplyNestedList() {
    return R"({"success":true,"notifications":)" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
}

} // namespace

class NotificationServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    // Built from the fixture's parts, so it must go before them; being declared after the fixture
    // gives the same order when the test object itself is destroyed.
    std::unique_ptr<NotificationService> notifications;

    // Any other text, such as "none", leaves nobody signed in. The two accounts share the id 42
    // and the token and differ only in the premium flag, so a difference between them comes from
    // that flag.
    void signIn(const QString& identity) {
        if (identity == "guest")
            f->signInAsGuest();
        else if (identity == "account")
            f->signInAsUser(42, "user-token-0042", false);
        else if (identity == "premium")
            f->signInAsUser(42, "user-token-0042", true);
    }
    // Counts requests for the shared list only; a call answered from the cache leaves the number
    // as it was.
    int broadcastRequests() const { return f->backend.count("GET", "/app/notifications"); }

private slots:
    // Set before the first conversion to local time, because the expected instants in the tests
    // below are worked out for this zone.
    void initTestCase() {
        // A zone ahead of UTC by a half hour makes "no zone means local time" observable.
#ifdef Q_OS_WIN
        qputenv("TZ", "MMT-06:30"); // the C runtime's form: hours west of UTC
        // Makes the C runtime read TZ again; changing the variable alone need not move a zone that
        // is already loaded.
        _tzset();
#else
        qputenv("TZ", "Asia/Yangon");
        tzset();
#endif
        // Stops the run early if the zone did not take effect. The offset is 23400 seconds, so
        // 10:00 local time is 03:30 UTC.
        QCOMPARE(QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::LocalTime).offsetFromUtc(), 6 * 3600 + 1800);
    }
    void init() {
        f = std::make_unique<ServiceFixture>();
        notifications =
            std::make_unique<NotificationService>(f->api, f->auth, f->preferences, f->clock, f->logger);
    }
    // The service goes first, while the parts it was built from still exist.
    void cleanup() {
        notifications.reset();
        f.reset();
    }

    // Each row gives the raw JSON value and the instant it stands for; an empty expectation means
    // that no date may come out.
    void createdAtForms_data() {
        QTest::addColumn<QByteArray>("value");        // JSON of "created_at"
        QTest::addColumn<QString>("expectedInstant"); // UTC; empty when absent
        QTest::newRow("zulu") << QByteArray(R"("2026-01-05T10:00:00Z")") << "2026-01-05T10:00:00.000Z";
        // 10:00 at +06:30 is 03:30 UTC. Had the text been taken as UTC, the result would be 10:00.
        QTest::newRow("space and no zone is local")
            << QByteArray(R"("2026-01-05 10:00:00")") << "2026-01-05T03:30:00.000Z";
        // Midnight on the 5th at +06:30 is 17:30 UTC on the 4th, so the UTC date differs from the
        // one written.
        QTest::newRow("date only is local midnight")
            << QByteArray(R"("2026-01-05")") << "2026-01-04T17:30:00.000Z";
        QTest::newRow("minutes only") << QByteArray(R"("2026-01-05T10:00")") << "2026-01-05T03:30:00.000Z";
        // The offset in the text wins over the local zone: 10:00 at +02:00 is 08:00 UTC, and .25
        // is 250 milliseconds.
        QTest::newRow("offset and fraction")
            << QByteArray(R"("2026-01-05T10:00:00.25+02:00")") << "2026-01-05T08:00:00.250Z";
        // An offset behind UTC is added: 10:00 at -01:30 is 11:30 UTC.
        QTest::newRow("basic format") << QByteArray(R"("20260105T1000-0130")") << "2026-01-05T11:30:00.000Z";
        // There are no quotes here: the number's digits are read as the basic form of 2026-01-05,
        // again at local midnight.
        QTest::newRow("number read as its text") << QByteArray("20260105") << "2026-01-04T17:30:00.000Z";
        QTest::newRow("month 13") << QByteArray(R"("2026-13-05")") << QString();
        // A day the month does not have gives no date; it is not rolled over into March.
        QTest::newRow("February 30") << QByteArray(R"("2026-02-30T10:00:00Z")") << QString();
        QTest::newRow("hour 25") << QByteArray(R"("2026-01-05T25:00:00")") << QString();
        QTest::newRow("words") << QByteArray(R"("yesterday")") << QString();
        // The whole text has to be a date; a valid beginning is not enough.
        QTest::newRow("trailing text") << QByteArray(R"("2026-01-05T10:00:00Z later")") << QString();
        QTest::newRow("empty") << QByteArray(R"("")") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("object") << QByteArray(R"({"at":"2026-01-05"})") << QString();
    }
    // An unreadable date leaves createdAt empty and the item itself intact, which is why the test
    // can still look at the parsed record.
    void createdAtForms() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expectedInstant);
        Json object = {{"id", 1}};
        // Parsing the raw text keeps the value's JSON type, so the number, null and object rows do
        // not arrive as texts.
        object["created_at"] = parseJson(value);
        const AppNotification parsed = AppNotification::fromJson(object, "broadcast");
        if (expectedInstant.isEmpty()) {
            QVERIFY(!parsed.createdAt);
            return;
        }
        QVERIFY(parsed.createdAt);
        // Whatever zone the text named, the result is held in local time; the instant is therefore
        // compared in milliseconds since the epoch.
        QCOMPARE(parsed.createdAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed.createdAt->toMSecsSinceEpoch(),
                 QDateTime::fromString(expectedInstant, Qt::ISODateWithMs).toMSecsSinceEpoch());
    }

    // An id has to be a positive number or the text of one: 0, -3, true, "abc" and a missing id
    // drop the item, while "7" and 5.0 are accepted. The other items of the list survive.
    void malformedItemsAreDroppedAndFieldsDefaulted() {
        f->backend.on("GET", "/app/notifications",
                      FakeResponse::text(R"({"success":true,"notifications":[
            {"id":0,"title":"zero"}, {"title":"no id"}, {"id":"abc"}, {"id":-3}, {"id":true},
            {"id":"7"}, {"id":5.0,"source":5,"title":null}, {"id":9,"title":"Hi","message":"Body","source":"promo"}
        ]})",
                                         200, "application/json"));
        const QList<AppNotification> list = run(notifications->getNotifications());
        // A missing source becomes "broadcast", and the number 5 as a source is read as its text,
        // hence "5:5".
        QCOMPARE(readKeysOf(list), (QStringList{"broadcast:7", "5:5", "promo:9"}));
        QCOMPARE(list[0].title, QStringLiteral("Notification"));
        QCOMPARE(list[0].message, QString());
        QVERIFY(!list[0].createdAt);
        // A null title takes the same default as a missing one.
        QCOMPARE(list[1].title, QStringLiteral("Notification"));
        QCOMPARE(list[2].title, QStringLiteral("Hi"));
        QCOMPARE(list[2].message, QStringLiteral("Body"));
    }

    // Only accounts have a list of their own. Guests and people without an identity ask for the
    // shared list as "free".
    void whoFetchesWhat_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("userType");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no identity") << "none"
                                     << "free" << QStringList{"broadcast:1"};
        QTest::newRow("guest") << "guest"
                               << "free" << QStringList{"broadcast:1"};
        QTest::newRow("free account") << "account"
                                      << "free" << QStringList{"user:2", "broadcast:1"};
        QTest::newRow("premium account") << "premium"
                                         << "premium" << QStringList{"user:2", "broadcast:1"};
    }
    void whoFetchesWhat() {
        QFETCH(QString, identity);
        QFETCH(QString, userType);
        QFETCH(QStringList, expected);
        signIn(identity);
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1)})));
        f->backend.on("GET", "/user/notifications", listAnswer(Json::array({item(2)})));

        // The items have no dates, so the order shows the rule for equals: the account's own items
        // come before the broadcasts.
        QCOMPARE(readKeysOf(run(notifications->getNotifications())), expected);
        const auto broadcasts = f->backend.requestsTo("GET", "/app/notifications");
        QCOMPARE(broadcasts.size(), 1);
        QCOMPARE(broadcasts[0].query.toString(), "user_type=" + userType);
        // The shared list is asked for without the token even when an account is signed in.
        QVERIFY(!broadcasts[0].hasHeader("Authorization"));
        const auto own = f->backend.requestsTo("GET", "/user/notifications");
        // One expected item is the broadcast and the rest are the account's, so the difference is
        // the number of account requests: 2 - 1 = 1 for an account, 1 - 1 = 0 for a guest.
        QCOMPARE(own.size(), expected.size() - 1);
        if (!own.isEmpty())
            QCOMPARE(own[0].header("Authorization"), QByteArray("Bearer user-token-0042"));
        QVERIFY(f->logger.captured().contains("NOTIFICATIONS: GET " + f->backend.baseUrl() +
                                              "/app/notifications?user_type=" + userType));
        QVERIFY(f->logger.captured().contains(
            QStringLiteral("NOTIFICATIONS: total %1 items").arg(expected.size())));
    }

    // In UTC, user:3 and broadcast:1 are both 5 January 03:30, broadcast:2 is local midnight on
    // the 4th and so 3 January 17:30, and user:1 is 3 January 00:00. The other three have no
    // readable date and go last, the account's before the broadcasts.
    void mergedNewestFirstWithUndatedLast() {
        signIn("premium");
        f->backend.on("GET", "/user/notifications",
                      listAnswer(Json::array(
                          {item(1, "2026-01-03T00:00:00Z"), item(2), item(3, "2026-01-05 10:00:00")})));
        f->backend.on("GET", "/app/notifications",
                      listAnswer(Json::array({item(1, "2026-01-05T03:30:00Z"), item(2, "2026-01-04"), item(3),
                                              item(4, "not a date")})));
        // user:3 is local time and the same instant as broadcast:1: account items lead on a tie.
        QCOMPARE(readKeysOf(run(notifications->getNotifications())),
                 (QStringList{"user:3", "broadcast:1", "broadcast:2", "user:1", "user:2", "broadcast:3",
                              "broadcast:4"}));
    }

    // The two lists are not equal in weight: without the account's list the broadcasts are still
    // shown, and the failure is only logged.
    void accountListFailureOnlyShortensTheList_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logStart");
        const QString prefix = QStringLiteral("NOTIFICATIONS: user notifications failed: ");
        QTest::newRow("backend message")
            << 500 << QByteArray(R"({"success":false,"message":"down"})") << prefix + "down";
        QTest::newRow("default text")
            << 200 << QByteArray(R"({"success":false})") << prefix + "Failed to load user notifications";
        // Only the start of the line is compared, since the parser's own words follow the prefix.
        QTest::newRow("html page") << 502 << QByteArray("<html>gateway</html>")
                                   << prefix + "JSON format error: ";
        QTest::newRow("not an array")
            << 200 << QByteArray(R"({"success":true,"notifications":{"id":1}})")
            << prefix + R"(TypeError: "notifications" must be an array, not object)";
    }
    void accountListFailureOnlyShortensTheList() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logStart);
        signIn("premium");
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1)})));
        f->backend.on("GET", "/user/notifications", FakeResponse::text(body, status, "application/json"));
        QCOMPARE(readKeysOf(run(notifications->getNotifications())), QStringList{"broadcast:1"});
        const QStringList lines =
            f->logger.capturedStartingWith("NOTIFICATIONS: user notifications failed: ");
        // Exactly one line: a failure must be neither silent nor logged twice.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(logStart), qPrintable(lines[0]));
    }

    // The shared list is the required half: when it fails, the whole call fails with the backend's
    // message, a default text or a description of the malformed body.
    void broadcastFailureFailsTheListAndZeroesTheBadge_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("backend message")
            << 200 << QByteArray(R"({"success":false,"message":"Maintenance"})") << "Maintenance";
        QTest::newRow("default text")
            << 500 << QByteArray(R"({"success":false})") << "Failed to load notifications";
        // Success has to be the JSON value true; the text "true" counts as a refusal, and the
        // empty list beside it is not used.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","notifications":[]})")
                                         << "Failed to load notifications";
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>") << "JSON format error: ";
        QTest::newRow("array body") << 200 << QByteArray("[]")
                                    << "TypeError: expected a JSON object but got array";
        QTest::newRow("list is text") << 200 << QByteArray(R"({"success":true,"notifications":"none"})")
                                      << R"(TypeError: "notifications" must be an array, not string)";
        // An item that is no object fails the whole list, unlike an object with a bad id, which is
        // merely dropped.
        QTest::newRow("item is text")
            << 200 << QByteArray(R"({"success":true,"notifications":[{"id":1},"x"]})")
            << "TypeError: a notification must be an object, not string";
        QTest::newRow("truncated") << 200 << QByteArray(R"({"success":true,"notifications":[{"id":1)")
                                   << "JSON format error: ";
        QTest::newRow("deeply nested") << 200 << deeplyNestedList() << "JSON format error: JSON nesting deeper";
    }
    void broadcastFailureFailsTheListAndZeroesTheBadge() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, errorStart);
        signIn("premium");
        f->backend.on("GET", "/app/notifications", FakeResponse::text(body, status, "application/json"));
        // The account's count would be 3, so the 0 expected below shows that a failed broadcast
        // list zeroes the whole badge and not just its own share.
        f->backend.on("GET", "/user/notifications/unread-count",
                      FakeResponse::json({{"success", true}, {"unread_count", 3}}));

        // This text is kept because the log line for the badge has to carry the very same error.
        const QString error = failureOf(notifications->getNotifications());
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
        QCOMPARE(run(notifications->getUnreadCount()), 0);
        QCOMPARE(f->logger.capturedStartingWith("NOTIFICATIONS: unread count failed: "),
                 QStringList{"NOTIFICATIONS: unread count failed: " + error});
        // A failure fills no cache.
        QCOMPARE(run(notifications->getUnreadCount()), 0);
        // One request for the list and one for each of the two counts: had a failure been cached,
        // there would be fewer.
        QCOMPARE(broadcastRequests(), 3);
    }

    // The list and the badge each rely on this cache, so both its age limit and its ties to the
    // account and to refreshBadge matter.
    void listIsCachedForAMinutePerAccount() {
        signIn("guest");
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1)})));
        f->backend.on("GET", "/user/notifications", listAnswer(Json::array({item(2)})));
        QSignalSpy version(notifications.get(), &NotificationService::notificationVersionChanged);

        run(notifications->getNotifications());
        // One millisecond short of a minute: the second call is answered from the cache and the
        // count of requests stays at 1.
        f->clock.advance(59'999ms);
        QCOMPARE(readKeysOf(run(notifications->getNotifications())), QStringList{"broadcast:1"});
        QCOMPARE(broadcastRequests(), 1);
        // At exactly 60,000 ms the entry is already too old, so the minute's end is exclusive.
        f->clock.advance(1ms);
        run(notifications->getNotifications());
        QCOMPARE(broadcastRequests(), 2);

        // A refresh raises the version, signals once and drops the cache, so the next call sends a
        // request although no time has passed.
        notifications->refreshBadge();
        QCOMPARE(version.size(), 1);
        QCOMPARE(notifications->notificationVersion(), 1);
        run(notifications->getNotifications());
        QCOMPARE(broadcastRequests(), 3);

        // Another account misses the cache without a refresh.
        signIn("premium");
        // The guest's list is less than a minute old here, but it must not be shown to another
        // account.
        QCOMPARE(readKeysOf(run(notifications->getNotifications())), (QStringList{"user:2", "broadcast:1"}));
        QCOMPARE(broadcastRequests(), 4);
    }

    // The account part comes from the backend; a row with a log line expects that part to fall
    // back to 0 while the broadcasts are still counted.
    void unreadCountAddsUnreadBroadcastsToTheAccountCount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("accountPart");
        QTest::addColumn<QString>("logLine");
        const QString prefix = QStringLiteral("NOTIFICATIONS: unread count endpoint failed: ");
        QTest::newRow("number") << 200 << QByteArray(R"({"success":true,"unread_count":4})") << 4
                                << QString();
        // A fraction is cut off, not rounded: 4.9 counts as 4.
        QTest::newRow("fraction") << 200 << QByteArray(R"({"success":true,"unread_count":4.9})") << 4
                                  << QString();
        // A missing count is a quiet 0, while one of the wrong type, as in the next row, is a 0
        // that gets logged.
        QTest::newRow("absent") << 200 << QByteArray(R"({"success":true})") << 0 << QString();
        QTest::newRow("text") << 200 << QByteArray(R"({"success":true,"unread_count":"5"})") << 0
                              << prefix + R"(TypeError: "unread_count" must be a number, not string)";
        QTest::newRow("refused") << 401 << QByteArray(R"({"success":false,"message":"Unauthorized"})") << 0
                                 << prefix + "Unauthorized";
        QTest::newRow("default text")
            << 200 << QByteArray(R"({"success":false})") << 0 << prefix + "Failed to load unread count";
    }
    void unreadCountAddsUnreadBroadcastsToTheAccountCount() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, accountPart);
        QFETCH(QString, logLine);
        signIn("premium");
        // Of broadcasts 1, 2 and 3 only 2 is marked read, which leaves 2 unread. The blank keys
        // and the key of an item that is not in the list must not lower the number further.
        f->preferences.setStringList("read_notification_keys_user_42",
                                     {"broadcast:2", "", "  ", "broadcast:99"});
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1), item(2), item(3)})));
        f->backend.on("GET", "/user/notifications/unread-count",
                      FakeResponse::text(body, status, "application/json"));

        // For the first row this is 2 + 4 = 6; for a failed account request it is 2 + 0 = 2.
        QCOMPARE(run(notifications->getUnreadCount()), 2 + accountPart);
        const auto counts = f->backend.requestsTo("GET", "/user/notifications/unread-count");
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts[0].header("Authorization"), QByteArray("Bearer user-token-0042"));
        QCOMPARE(f->logger.capturedStartingWith("NOTIFICATIONS: unread count endpoint failed: "),
                 logLine.isEmpty() ? QStringList() : QStringList{logLine});

        // Inside the minute nothing is sent; after refreshBadge both requests go out again.
        f->clock.advance(59s);
        // This holds for the failed rows too: a badge whose account part fell back to 0 is also
        // kept for the minute.
        QCOMPARE(run(notifications->getUnreadCount()), 2 + accountPart);
        QCOMPARE(f->backend.requests().size(), 4); // sign-in, presence, broadcasts, count
        notifications->refreshBadge();
        QCOMPARE(run(notifications->getUnreadCount()), 2 + accountPart);
        QCOMPARE(broadcastRequests(), 2);
        QCOMPARE(f->backend.count("GET", "/user/notifications/unread-count"), 2);
    }

    // Thousands of read marks go out a few at a time against a slow backend, each with its own
    // time-out from the moment it is sent; every one is sent in the end.
    void markAllReadBoundsTheRequestsInFlight() {
        signIn("account");
        constexpr int kCount = 30;
        Json items = Json::array();
        for (int id = 1; id <= kCount; ++id) {
            // Every answer is held back, so requests pile up at the backend and the number in
            // flight can be counted.
            items.push_back(item(id));
            f->backend.on("PATCH", QStringLiteral("/user/notifications/%1/read").arg(id),
                          FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        }
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array()));
        f->backend.on("GET", "/user/notifications", listAnswer(items));
        const QList<AppNotification> list = run(notifications->getNotifications());
        QCOMPARE(list.size(), kCount);

        auto pending = start(notifications->markAllRead(list));
        int sent = 0;
        while (sent < kCount) {
            // The last round takes what is left. If the limit were 8, the rounds for 30 marks
            // would be 8, 8, 8 and 6.
            const int round = std::min(NotificationService::kMaxMarkReadAtOnce, kCount - sent);
            // Retried, because the requests need real time to reach the backend. The next check on
            // the client's own count shows that nothing is waiting beyond the limit.
            QTRY_COMPARE(f->backend.heldCount(), round);
            QCOMPARE(f->api.requestsInFlight(), round);
            sent += round;
            // Two rounds already take 18 s of virtual time, so a time-out counted from the start
            // of the whole call would fail the later marks.
            f->clock.advance(9s); // slow, but each answer within its own 10 s
            f->backend.releaseHeld();
        }
        QVERIFY(pending->wait());
        // Exactly one request per item: none lost when a round ends, and none repeated.
        for (int id = 1; id <= kCount; ++id)
            QCOMPARE(f->backend.count("PATCH", QStringLiteral("/user/notifications/%1/read").arg(id)), 1);
        QCOMPARE(f->logger.capturedStartingWith("NOTIFICATIONS: mark read failed").size(), 0);
    }

    void markAllReadRemembersFirstAndTellsTheBackendTogether() {
        signIn("premium");
        f->preferences.setStringList("read_notification_keys_user_42", {"broadcast:1"});
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1), item(2)})));
        f->backend.on("GET", "/user/notifications", listAnswer(Json::array({item(5), item(6)})));
        // One mark is never answered and the next is refused, so both kinds of failure meet in one
        // call.
        f->backend.on("PATCH", "/user/notifications/5/read", FakeResponse::silent());
        f->backend.on("PATCH", "/user/notifications/6/read", FakeResponse::json({{"success", false}}, 404));
        // The expected badge at the end is 0 unread broadcasts plus these 3. The local keys user:5
        // and user:6 are not subtracted from the backend's number.
        f->backend.on("GET", "/user/notifications/unread-count",
                      FakeResponse::json({{"success", true}, {"unread_count", 3}}));
        QList<AppNotification> list = run(notifications->getNotifications());
        list.append(list[0]);                                         // listed twice, marked once
        list.append(AppNotification{.id = 0, .source = "broadcast"}); // never a read key
        QSignalSpy version(notifications.get(), &NotificationService::notificationVersionChanged);

        // Started and not run to the end, since the point is what is already true while the
        // backend has yet to answer.
        auto pending = start(notifications->markAllRead(list));
        // Both marks are in flight at once, and the device already remembers every item.
        QTRY_COMPARE(f->backend.count("PATCH", "/user/notifications/6/read"), 1);
        QCOMPARE(f->backend.count("PATCH", "/user/notifications/5/read"), 1);
        QVERIFY(!pending->done);
        // New keys are added behind the stored ones in list order. Here broadcast:1 was stored
        // before and user:5 occurs twice in the list, yet each appears once, and the item with id
        // 0 is left out.
        QCOMPARE(f->preferences.getStringList("read_notification_keys_user_42"),
                 (QStringList{"broadcast:1", "user:5", "user:6", "broadcast:2"}));
        const RecordedRequest mark = f->backend.requestsTo("PATCH", "/user/notifications/6/read")[0];
        QCOMPARE(mark.header("Authorization"), QByteArray("Bearer user-token-0042"));
        // The address says everything, so the request carries no body and no content type.
        QVERIFY(!mark.hasHeader("Content-Type"));
        QVERIFY(mark.body.isEmpty());

        // 6's refusal is in before 5's time is up.
        QTRY_COMPARE(f->api.requestsInFlight(), 1);
        // By now only the unanswered mark is in flight, so its time-out is logged after the
        // refusal and the order of the two lines is certain.
        f->clock.advance(10s);
        QVERIFY(pending->wait());
        // Marks that fail at the backend are logged but do not fail the call, since the device
        // remembers the items anyway.
        QVERIFY(!pending->error);
        // One signal for the whole call, however many items it marked.
        QCOMPARE(version.size(), 1);
        const QStringList lines =
            f->logger.capturedStartingWith("NOTIFICATIONS: mark read failed for user notification ");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0],
                 QStringLiteral("NOTIFICATIONS: mark read failed for user notification 6 status=404"));
        QVERIFY2(
            lines[1].startsWith("NOTIFICATIONS: mark read failed for user notification 5: TimeoutException"),
            qPrintable(lines[1]));

        // Broadcasts count as read on this device at once; the account part is the backend's.
        QCOMPARE(run(notifications->getUnreadCount()), 3);
    }

    // Walks through several identities on one device; the unread count after each switch tells
    // which stored list was used.
    void readKeysAreKeptPerAccountAndGuest() {
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1), item(2)})));
        const QList<AppNotification> both = run(notifications->getNotifications());
        const QList<AppNotification> first = both.mid(0, 1);

        // No identity at all, and a guest without a guest id, share the local list.
        run(notifications->markAllRead(both));
        QCOMPARE(f->preferences.getStringList("read_notification_keys_guest_local"),
                 (QStringList{"broadcast:1", "broadcast:2"}));
        QCOMPARE(run(notifications->getUnreadCount()), 0);

        // A guest with an id starts with a list of its own, so both broadcasts are unread again
        // and the local marks do not carry over.
        f->signInAsGuest("guest-token-0001", "g-1");
        QCOMPARE(run(notifications->getUnreadCount()), 2);
        run(notifications->markAllRead(first));
        QCOMPARE(f->preferences.getStringList("read_notification_keys_guest_g-1"),
                 QStringList{"broadcast:1"});
        QCOMPARE(run(notifications->getUnreadCount()), 1);

        f->signInAsGuest("guest-token-0002", "  g-2 ");
        QCOMPARE(run(notifications->getUnreadCount()), 2);
        // A blank id counts as none and falls back to the local list, where both items were marked
        // above, hence 0.
        f->signInAsGuest("guest-token-0003", " ");
        QCOMPARE(run(notifications->getUnreadCount()), 0);
        // The token is new but the id is the earlier one: the list goes by the id, so the one mark
        // made before still counts.
        f->signInAsGuest("guest-token-0004", "g-1");
        QCOMPARE(run(notifications->getUnreadCount()), 1);

        f->backend.on("GET", "/user/notifications/unread-count",
                      FakeResponse::json({{"success", true}, {"unread_count", 0}}));
        // The account has its own list too, still empty: 2 unread broadcasts plus 0 from the
        // backend.
        signIn("account");
        QCOMPARE(run(notifications->getUnreadCount()), 2);
        // Guests never tell the backend anything.
        QCOMPARE(f->backend.count("PATCH", "/user/notifications/1/read"), 0);
    }

    // Covers a race: a request sent before the refresh brings its old answer after it, and storing
    // that answer would undo the refresh.
    void loadStartedBeforeARefreshDoesNotRefillTheCache() {
        signIn("guest");
        // The queued answer serves the first request only, and later ones get the longer list set
        // below.
        f->backend.enqueue("GET", "/app/notifications",
                           FakeResponse::heldUntilReleased(listAnswer(Json::array({item(1)}))));
        f->backend.on("GET", "/app/notifications", listAnswer(Json::array({item(1), item(2)})));

        auto stale = start(notifications->getUnreadCount());
        // The request has to be at the backend before the refresh, or it would not be a stale one.
        QTRY_COMPARE(broadcastRequests(), 1);
        notifications->refreshBadge();
        f->backend.releaseHeld();
        QVERIFY(stale->wait());
        // The caller that was waiting still gets the answer to its own request; only the cache
        // goes without it.
        QCOMPARE(*stale->value, 1);
        // A count of 2 can only come from a new request, so the old answer was not stored.
        QCOMPARE(run(notifications->getUnreadCount()), 2);
        QCOMPARE(broadcastRequests(), 2);
    }
};

QTEST_GUILESS_MAIN(NotificationServiceTest)
#include "tst_notification_service.moc"
