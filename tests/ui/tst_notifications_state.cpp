/*
 * Runs the notifications page's state against a fake backend and checks what it shows, what it
 * does to the unread count and which answer wins when loads overlap. A test registers an answer
 * for the list request, opens the page through the navigator and waits for the body to leave
 * Loading. The answer has to be registered before the load it is meant for starts. A held answer
 * keeps that load pending until releaseHeld(), so the state can be examined in between.
 */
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
    // The base class is built first, so `ui` can already be asked for its navigator here.
    Navigator& nav = *ui.navigator();
    // The state of the page's last opening.
    NotificationsScreenState* page = nullptr;

    // Broadcasts with ids 1..count, titled "News <id>", the first one dated; a failing list when
    // `count` is negative. A held list answers when the test releases it.
    void serveBroadcasts(int count, bool held = false) {
        FakeResponse response;
        // A negative count stands for failure. The message carries its prefix twice, so bodies()
        // can check that both go and "down" is left.
        if (count < 0) {
            response =
                FakeResponse::json({{"success", false}, {"message", "Exception: Exception: down"}}, 500);
        } else {
            // With a count of 0 the loop adds nothing and the reply is a success with an empty
            // list, which must show as Empty and not as Failed.
            Json items = Json::array();
            for (int i = 1; i <= count; ++i) {
                Json item = {
                    {"id", i}, {"title", toStd(QStringLiteral("News %1").arg(i))}, {"message", "Body"}};
                // Only row 0 gets a date, so one list covers both a dated and an undated card.
                if (i == 1)
                    item["created_at"] = "2025-03-07T10:00:00";
                items.push_back(item);
            }
            Json body = {{"success", true}};
            body["notifications"] = items;
            response = FakeResponse::json(body);
        }
        if (held)
            response = FakeResponse::heldUntilReleased(response);
        // Tests call this again midway to change what the next load gets; a request already held
        // keeps the answer it had.
        backend.on("GET", QStringLiteral("/app/notifications"), response);
    }

    NotificationsScreenState* open() {
        // The cast gives null when the opening has no state of this type, and openAndLoad() then
        // returns false without waiting.
        page = qobject_cast<NotificationsScreenState*>(nav.open(Navigator::Page::Notifications));
        return page;
    }
    // Opens the page and waits for its load to end.
    bool openAndLoad() { return open() && QTest::qWaitFor([&] { return page->body() != Body::Loading; }); }
    // The user goes back.
    void goBack() { nav.back(); }
};

} // namespace

class NotificationsStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Qt Test calls this before each test and each data row, so no answers, read marks or open
    // pages carry over.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void dateText_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date-time") << "2025-03-07T10:00:00"
                                   << "2025-03-07";
        QTest::newRow("date only") << "2025-12-31"
                                   << "2025-12-31";
        // The text has no zone, so the day must stay as written. A conversion to UTC would turn it
        // into 2025-01-03 on a computer west of Greenwich.
        QTest::newRow("late local evening stays that day") << "2025-01-02T23:59:59"
                                                           << "2025-01-02";
        // The year is written as a plain number: 0999 becomes 999, while month and day keep their
        // two digits.
        QTest::newRow("year not padded") << "0999-01-05"
                                         << "999-01-05";
        QTest::newRow("absent") << ""
                                << "";
        // Text that can't be parsed ends like an absent date, as an empty string.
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
        // The answer is held so that Loading can be seen before the outcome replaces it.
        f->serveBroadcasts(count, true);
        QVERIFY(f->open());
        // Attached while the model is still empty, so it also checks the signals sent when the
        // load fills the rows.
        QAbstractItemModelTester tester(f->page->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(f->page->body(), Body::Loading);
        // The request must have reached the backend first; a release before that would find
        // nothing to let go.
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        f->backend.releaseHeld();
        QTRY_COMPARE(int(f->page->body()), body);
        QCOMPARE(f->page->emptyTitle(), title);
        QCOMPARE(f->page->emptyMessage(), message);
        // A failed load has no rows, so the count of -1 is compared as 0.
        QCOMPARE(f->page->model()->rowCount(), std::max(count, 0));
    }

    void cardsShowTitleMessageAndDateWhenThereIsOne() {
        f->serveBroadcasts(2);
        QVERIFY(f->openAndLoad());
        const NotificationListModel& model = *f->page->model();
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
        // The home state opens the page here instead of the fixture's open(), so the page's state
        // is taken from the top of the navigator's list.
        f->ui.home()->openNotifications();
        f->page = qobject_cast<NotificationsScreenState*>(f->nav.pages().back().logic.data());
        QVERIFY(f->page);
        QTRY_COMPARE(f->page->body(), Body::List);
        QTRY_COMPARE(home.unreadCount(), 0); // marking a non-empty list refreshes the badge itself
        // Read only after the badge has reached 0, so the step caused by marking is already
        // counted and leaving must add exactly one.
        const int version = f->notifications.notificationVersion();
        f->goBack();
        QCOMPARE(f->notifications.notificationVersion(), version + 1);
    }

    void failedLoadMarksNothingRead() {
        f->serveBroadcasts(-1);
        QVERIFY(f->openAndLoad());
        QCOMPARE(f->page->body(), Body::Failed);
        // If the failed load had marked anything read, fewer than both of these broadcasts would
        // count as unread.
        f->serveBroadcasts(2);
        QCOMPARE(run(f->notifications.getUnreadCount()), 2);
    }

    // Refresh: the spinner shows again and `refreshing` lasts exactly as long as the new load.
    void refreshWaitsForTheLoad() {
        f->serveBroadcasts(-1);
        QVERIFY(f->openAndLoad());
        f->serveBroadcasts(1, true);
        // Created after the first load has ended, so it counts only this refresh: one change to
        // true and one back to false.
        QSignalSpy refreshing(f->page, &NotificationsScreenState::refreshingChanged);
        f->page->refresh();
        // Checked without a wait: refresh() itself has to set the flag and the Loading body before
        // it returns.
        QVERIFY(f->page->refreshing());
        QCOMPARE(f->page->body(), Body::Loading);
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        QVERIFY(f->page->refreshing());
        f->backend.releaseHeld();
        QTRY_COMPARE(f->page->body(), Body::List);
        QVERIFY(!f->page->refreshing());
        QCOMPARE(refreshing.count(), 2);
    }

    // Only the last load started is shown, and nothing changes once the page has gone.
    void staleAndLateLoadsAreDropped() {
        // The first load is held with a failure while the second, started by refresh(), overtakes
        // it with two items.
        f->serveBroadcasts(-1, true);
        QVERIFY(f->open());
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        f->serveBroadcasts(2);
        f->page->refresh();
        QTRY_COMPARE(f->page->body(), Body::List);
        QSignalSpy bodyChanges(f->page, &NotificationsScreenState::bodyChanged);
        f->backend.releaseHeld(); // the first, failing load answers now
        // Gives the late answer time to be handled; otherwise the checks below could pass merely
        // because it had not arrived.
        QVERIFY(f->settle(0));
        QCOMPARE(f->page->body(), Body::List);
        QCOMPARE(bodyChanges.count(), 0);

        // An empty list is held this time: if it were applied after the page closed, the body
        // would turn to Empty and the two rows would go.
        f->serveBroadcasts(0, true);
        f->page->refresh();
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        f->goBack();
        QVERIFY(!f->page->isOpen());
        f->backend.releaseHeld();
        // The load still ends and clears its flag after the page has closed; only its result is
        // dropped.
        QTRY_VERIFY(!f->page->refreshing());
        QCOMPARE(f->page->body(), Body::Loading); // left as it was when the page went
        QCOMPARE(f->page->model()->rowCount(), 2);
    }
};

QTEST_MAIN(NotificationsStateTest)
#include "tst_notifications_state.moc"
