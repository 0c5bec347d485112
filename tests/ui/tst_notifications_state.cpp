#include "ui/navigator.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/notifications/notification_list_model.h"
#include "ui/screens/notifications/notifications_screen_state.h"
#include "ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Body = NotificationsScreenState::Body;

struct Fixture : UiFixture {
    NotificationsScreenState& page = *ui.notifications();
    Navigator& nav = *ui.navigator();

    // Broadcasts with ids 1..count, titled "News <id>", the first one dated; a failing list when
    // `count` is negative.
    void serveBroadcasts(int count, int delayMs = 0) {
        FakeResponse response;
        if (count < 0) {
            response =
                FakeResponse::json({{"success", false}, {"message", "Exception: Exception: down"}}, 500);
        } else {
            Json items = Json::array();
            for (int i = 1; i <= count; ++i) {
                Json item = {
                    {"id", i}, {"title", toStd(QStringLiteral("News %1").arg(i))}, {"message", "Body"}};
                if (i == 1)
                    item["created_at"] = "2025-03-07T10:00:00";
                items.push_back(item);
            }
            Json body = {{"success", true}};
            body["notifications"] = items;
            response = FakeResponse::json(body);
        }
        response.delayMs = delayMs;
        backend.on("GET", QStringLiteral("/app/notifications"), response);
    }

    // Opens the page as the bell does and waits for its load to end.
    bool openAndLoad() {
        nav.open(Navigator::Page::Notifications);
        return QTest::qWaitFor([&] { return page.body() != Body::Loading; });
    }
    // The page stack's report that the user went back.
    void goBack() { nav.pageClosed(Navigator::Page::Notifications); }
};

} // namespace

class NotificationsStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void dateText_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date-time") << "2025-03-07T10:00:00"
                                   << "2025-03-07";
        QTest::newRow("date only") << "2025-12-31"
                                   << "2025-12-31";
        QTest::newRow("late local evening stays that day") << "2025-01-02T23:59:59"
                                                           << "2025-01-02";
        QTest::newRow("year not padded") << "0999-01-05"
                                         << "999-01-05";
        QTest::newRow("absent") << ""
                                << "";
        QTest::newRow("not a date") << "yesterday"
                                    << "";
    }
    void dateText() {
        QFETCH(QString, createdAt);
        QFETCH(QString, expected);
        QCOMPARE(NotificationListModel::dateText(AppNotification::parseCreatedAt(createdAt)), expected);
    }

    // The four bodies: the load's spinner, then the cards, the empty card or the failure card.
    void bodies_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("list") << 3 << int(Body::List) << ""
                              << "";
        QTest::newRow("empty") << 0 << int(Body::Empty) << "No notifications yet"
                               << "Important package, server, and app updates will appear here.";
        QTest::newRow("failed, every prefix removed")
            << -1 << int(Body::Failed) << "Could not load notifications"
            << "down";
    }
    void bodies() {
        QFETCH(int, count);
        QFETCH(int, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        f->serveBroadcasts(count, 50);
        QAbstractItemModelTester tester(f->page.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        f->nav.open(Navigator::Page::Notifications);
        QCOMPARE(f->page.body(), Body::Loading);
        QTRY_COMPARE(int(f->page.body()), body);
        QCOMPARE(f->page.emptyTitle(), title);
        QCOMPARE(f->page.emptyMessage(), message);
        QCOMPARE(f->page.model()->rowCount(), std::max(count, 0));
    }

    void cardsShowTitleMessageAndDateWhenThereIsOne() {
        f->serveBroadcasts(2);
        QVERIFY(f->openAndLoad());
        const NotificationListModel& model = *f->page.model();
        const auto at = [&](int row, int role) { return model.data(model.index(row), role).toString(); };
        QCOMPARE(at(0, NotificationListModel::TitleRole), QStringLiteral("News 1"));
        QCOMPARE(at(0, NotificationListModel::MessageRole), QStringLiteral("Body"));
        QCOMPARE(at(0, NotificationListModel::DateTextRole), QStringLiteral("2025-03-07"));
        QCOMPARE(at(1, NotificationListModel::DateTextRole), QString()); // undated: no date
    }

    // Opening marks everything read; leaving the page makes the home badge count again, at 0.
    void openingMarksReadAndLeavingClearsTheBadge() {
        f->serveBroadcasts(3);
        HomeTabState& home = *f->ui.homeTab();
        home.start();
        QTRY_COMPARE(home.unreadCount(), 3);
        f->ui.home()->openNotifications();
        QTRY_COMPARE(f->page.body(), Body::List);
        QTRY_COMPARE(home.unreadCount(), 0); // marking a non-empty list refreshes the badge itself
        const int version = f->notifications.notificationVersion();
        f->goBack();
        QCOMPARE(f->notifications.notificationVersion(), version + 1);
    }

    void failedLoadMarksNothingRead() {
        f->serveBroadcasts(-1);
        QVERIFY(f->openAndLoad());
        QCOMPARE(f->page.body(), Body::Failed);
        f->serveBroadcasts(2);
        QCOMPARE(run(f->notifications.getUnreadCount()), 2);
    }

    // Refresh: the spinner shows again and `refreshing` lasts exactly as long as the new load.
    void refreshWaitsForTheLoad() {
        f->serveBroadcasts(-1);
        QVERIFY(f->openAndLoad());
        f->serveBroadcasts(1, 80);
        QSignalSpy refreshing(&f->page, &NotificationsScreenState::refreshingChanged);
        f->page.refresh();
        QVERIFY(f->page.refreshing());
        QCOMPARE(f->page.body(), Body::Loading);
        QTRY_COMPARE(f->page.body(), Body::List);
        QVERIFY(!f->page.refreshing());
        QCOMPARE(refreshing.count(), 2);
    }

    // Only the last load started is shown, and nothing changes once the page has gone.
    void staleAndLateLoadsAreDropped() {
        f->serveBroadcasts(-1, 150);
        f->nav.open(Navigator::Page::Notifications);
        QTRY_COMPARE(f->backend.count("GET", QStringLiteral("/app/notifications")), 1);
        f->serveBroadcasts(2);
        f->page.refresh();
        QTRY_COMPARE(f->page.body(), Body::List);
        QTest::qWait(250); // the first, failing load answers now
        QCOMPARE(f->page.body(), Body::List);

        f->serveBroadcasts(0, 100);
        f->page.refresh();
        f->goBack();
        QTRY_VERIFY(!f->page.refreshing());
        QCOMPARE(f->page.body(), Body::Loading); // left as it was when the page went
        QCOMPARE(f->page.model()->rowCount(), 2);
    }
};

QTEST_MAIN(NotificationsStateTest)
#include "tst_notifications_state.moc"
