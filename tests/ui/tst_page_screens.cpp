// The notifications, settings, information and plans pages, loaded offscreen over the real
// services with the backend answering, failing or answering with nothing.
#include "screen_window.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/screens/auth/login_screen_state.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/premium/premium_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui_fixture.h"

#include <QTest>

// Names the statically linked plugin so that the linker keeps it. Without this the QML engine
// could not find the module's types when the window loads.
Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// Two broadcasts, the first dated; a failing list for `fail`.
void serveBroadcasts(UiFixture& f, bool fail) {
    // The message is sent with an "Exception: " prefix on purpose. notificationsPageBodies expects
    // the page to show "Service down", so the prefix has to go somewhere between the answer and
    // the text.
    if (fail) {
        f.backend.on("GET", QStringLiteral("/app/notifications"),
                     FakeResponse::json({{"success", false}, {"message", "Exception: Service down"}}, 503));
        return;
    }
    Json items = Json::array();
    // The card shows the date part alone: "2025-03-07T09:00:00" is expected as "2025-03-07". The
    // second item has no created_at, so the page must also cope with a broadcast without a date.
    items.push_back(
        {{"id", 1}, {"title", "Maintenance"}, {"message", "Tonight"}, {"created_at", "2025-03-07T09:00:00"}});
    items.push_back({{"id", 2}, {"title", "Welcome"}, {"message", "Hello"}});
    Json body = {{"success", true}};
    body["notifications"] = items;
    // A later call for the same path takes over from an earlier one. notificationsPageBodies
    // relies on this when it turns a failing backend into one that answers with the list.
    f.backend.on("GET", QStringLiteral("/app/notifications"), FakeResponse::json(body));
}

// The page stack has finished its transition, so clicks land where the items are drawn.
bool stackAtRest(Window& w) {
    // Polls while events are processed, and gives false if the stack is still busy at the timeout,
    // so callers must check the result. The stack has to exist already, as the pointer is used
    // without a check; the tests call this after passSplash().
    return QTest::qWaitFor([&] { return !w.find(QStringLiteral("pageStack"))->property("busy").toBool(); });
}

} // namespace

// Drives the pages through a real window over a fixture of services. Each test builds its
// UiFixture first and the Window on top of it, so the window is destroyed before the services it
// uses. Answers and configuration that the start-up needs are set between the two, and
// passSplash() comes before any work with the pages.
class PageScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Turns a matching warning, such as a broken binding, into a failure of the running test.
    // QtTest drops these patterns after each test, so they are set here, before each one, and not
    // once for the class.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|QML|Binding"))); }

    // A page's state lives as long as its item: it is gone once the page has left the stack,
    // however it left.
    void aPageStateGoesWithItsPage_data() {
        // Two rows leave a Settings page by navigation. The other two close a Login page by a
        // successful sign-in, once as the top page and once with the forgot-password page over it.
        QTest::addColumn<QString>("how");
        QTest::newRow("back") << "back";
        QTest::newRow("closed with a result") << "close";
        QTest::newRow("closed while covered") << "covered";
        QTest::newRow("root replaced") << "root";
    }
    void aPageStateGoesWithItsPage() {
        QFETCH(QString, how);
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        Navigator& nav = *f.ui.navigator();
        // QPointers turn null when their object is destroyed, so the last wait proves deletion and
        // not just closing. In the rows that open no second page, `over` is null from the start
        // and adds nothing to that wait.
        QPointer<PageState> page;
        QPointer<PageState> over;
        if (how == QLatin1String("back") || how == QLatin1String("root")) {
            page = nav.open(Navigator::Page::Settings);
            QVERIFY(stackAtRest(w));
            if (how == QLatin1String("back"))
                nav.back();
            else
                nav.replaceRoot(Navigator::Page::Home);
        } else {
            // The typed open() gives the login state itself, which the test fills in and submits
            // without touching the fields on screen.
            auto* login = nav.open<LoginScreenState>(Navigator::Page::Login);
            page = login;
            QVERIFY(stackAtRest(w));
            if (how == QLatin1String("covered")) {
                login->openForgotPassword();
                // The last entry of pages() is the top of the stack. That it differs from `page`
                // shows that the forgot-password page was really pushed.
                over = nav.pages().back().logic;
                QVERIFY(over && over != page);
                QVERIFY(stackAtRest(w));
            }
            // Has to be queued before login() sends its request.
            f.backend.enqueue("POST", QStringLiteral("/users/login"),
                              FakeResponse::json(UiFixture::userAnswer()));
            login->setEmail(QStringLiteral("mya@example.com"));
            login->setPassword(QStringLiteral("secret-password"));
            login->login();
            // The order of the two conditions matters: `login` is a plain pointer and dangles once
            // the state is destroyed, so `page` is asked first. An uncovered page may already be
            // gone here, while a covered one is closed but still exists.
            QTRY_VERIFY(!page || !login->isOpen());
            if (how == QLatin1String("covered")) {
                // Closing has not removed the item beneath the top page, so the state must still
                // be there for it. The back() that follows takes the top page away, and with it
                // the closed page below.
                QVERIFY(page); // still drawn under the reset page
                nav.back();
            }
        }
        // Deletion comes with the end of the transition, so it is polled. Depth counts the pages
        // above the root: after leaving by any of the four ways, 0 means that the root alone is
        // left.
        QTRY_VERIFY(!page && !over);
        QCOMPARE(nav.depth(), 0);
    }

    // A block an earlier run left is offered over the home screen as an overlay; lifting it
    // closes the offer, and its state goes with the dialog.
    void theLeftoverBlockOfferIsAnOverlay() {
        UiFixture f;
        // The block must be in place before the controller's init() runs, and the window comes
        // after both, as it would in a start that follows an interrupted run.
        f.firewall.inPlace = BlockRules{};
        run(f.controller.init());
        Window w(f);
        QVERIFY(w.passSplash());
        QTRY_VERIFY(w.shown(QStringLiteral("liftBlockButton")));
        QCOMPARE(f.ui.overlays()->count(), 1);
        // Taken while the offer is still up, because the entry leaves the list when the overlay
        // ends.
        QPointer<OverlayState> offer = f.ui.overlays()->open().front().state;
        QVERIFY(w.click(QStringLiteral("liftBlockButton")));
        QTRY_VERIFY(!offer);
        // item() finds the button even when it is hidden, so this waits until the dialog's items
        // are destroyed. The firewall is polled as well, since the click merely starts the
        // lifting.
        QTRY_VERIFY(!w.item(QStringLiteral("liftBlockButton")));
        QTRY_VERIFY(!f.firewall.inPlace);
        QCOMPARE(f.ui.overlays()->count(), 0);
    }

    void notificationsPageBodies_data() {
        QTest::addColumn<QString>("answer"); // "list", "empty" or "fail"
        QTest::newRow("list") << "list";
        QTest::newRow("empty") << "empty";
        QTest::newRow("fail") << "fail";
    }
    void notificationsPageBodies() {
        QFETCH(QString, answer);
        UiFixture f;
        // For "empty" nothing is served here, and the fixture's own answer stands.
        if (answer != QLatin1String("empty"))
            serveBroadcasts(f, answer == QLatin1String("fail"));
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("notificationsButton")));
        QVERIFY(stackAtRest(w));
        if (answer == QLatin1String("list")) {
            // Waits for the second card, so that the list is filled before the first card's
            // properties are read without polling.
            QTRY_VERIFY(w.shown(QStringLiteral("notificationCard1")));
            QCOMPARE(w.find(QStringLiteral("notificationCard0"))->property("title").toString(),
                     QStringLiteral("Maintenance"));
            QCOMPARE(w.find(QStringLiteral("notificationCard0"))->property("dateText").toString(),
                     QStringLiteral("2025-03-07"));
            QVERIFY(!w.shown(QStringLiteral("notificationsEmptyState")));
        } else {
            // An empty list and a failed load share one item and differ in their texts, so the
            // title tells which of the two the page took it for.
            QTRY_VERIFY(w.shown(QStringLiteral("notificationsEmptyState")));
            QCOMPARE(w.text(QStringLiteral("emptyStateTitle")),
                     answer == QLatin1String("fail") ? QStringLiteral("Could not load notifications")
                                                     : QStringLiteral("No notifications yet"));
            if (answer == QLatin1String("fail"))
                QCOMPARE(w.text(QStringLiteral("emptyStateMessage")), QStringLiteral("Service down"));
            QVERIFY(!w.shown(QStringLiteral("notificationCard0")));
        }
        QVERIFY(!w.shown(QStringLiteral("notificationsSpinner")));

        // The refresh button loads again: a failure followed by a list shows the list. (An empty
        // list stays cached for a minute, as the service keeps every list.)
        if (answer == QLatin1String("empty"))
            f.clock.advance(60s);
        serveBroadcasts(f, false);
        // Counted just before the click, so that the loads made so far cannot satisfy the check
        // below. Together with the card it shows that the list came from a new request.
        const int requests = f.backend.count("GET", QStringLiteral("/app/notifications"));
        QVERIFY(w.click(QStringLiteral("notificationsRefresh")));
        QTRY_VERIFY(w.shown(QStringLiteral("notificationCard0")));
        QVERIFY(f.backend.count("GET", QStringLiteral("/app/notifications")) > requests);
        // F5 too, from wherever the focus is on the page, once the list's minute in the cache is over.
        f.clock.advance(60s);
        const int beforeKey = f.backend.count("GET", QStringLiteral("/app/notifications"));
        QTest::keyClick(w.window, Qt::Key_F5);
        QTRY_VERIFY(f.backend.count("GET", QStringLiteral("/app/notifications")) > beforeKey);
        // Lets the F5 load finish before the version is read, so that a late answer cannot fall
        // between the two readings of it.
        QTRY_COMPARE(f.api.requestsInFlight(), 0); // that load has its answer

        // Back to the home screen: the badge counts again.
        const int version = f.notifications.notificationVersion();
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_COMPARE(f.ui.navigator()->depth(), 0);
        // Exactly one more: leaving the page must raise the version, and must not raise it twice.
        QCOMPARE(f.notifications.notificationVersion(), version + 1);
    }

    // The switch shows for paid plans only; its tile drives the controller.
    void settingsSwitchOnlyForPaidPlans_data() {
        // An empty code stands for a failed plan request. The page then knows no plan, and the
        // switch must stay hidden as it does for a free one.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("shown");
        QTest::newRow("pro") << "pro" << true;
        QTest::newRow("free") << "free" << false;
        QTest::newRow("failed") << "" << false;
    }
    void settingsSwitchOnlyForPaidPlans() {
        QFETCH(QString, code);
        QFETCH(bool, shown);
        UiFixture f;
        if (code.isEmpty())
            f.backend.on("GET", QStringLiteral("/user/plan-status"),
                         FakeResponse::json({{"success", false}}, 500));
        else
            f.servePlan(UiFixture::plan(code));
        Window w(f);
        QVERIFY(w.passSplash());
        // Taken after the splash, so that plan requests from the start-up do not count as the one
        // the settings page sends on opening.
        const int requests = f.backend.count("GET", QStringLiteral("/user/plan-status"));
        f.ui.navigator()->open(Navigator::Page::Settings);
        // This tile shows whatever the plan is, so it tells that the page is drawn in each of the
        // rows.
        QTRY_VERIFY(w.shown(QStringLiteral("rateTile")));
        QVERIFY(stackAtRest(w));
        QTRY_VERIFY(f.backend.count("GET", QStringLiteral("/user/plan-status")) > requests);
        // The answer is in (nothing in flight): the tile must be hidden then if it is to be.
        QVERIFY(QTest::qWaitFor([&] { return f.api.requestsInFlight() == 0; }));
        QTRY_COMPARE(w.shown(QStringLiteral("autoReconnectTile")), shown);
        QCOMPARE(w.text(QStringLiteral("versionText")), QStringLiteral("Version 1.0.0+12"));
        if (!shown)
            return;
        // The setting is on to begin with, so the first click turns it off and the second turns it
        // on again. The controller is checked straight after the click, while the switch is polled
        // because it follows the controller's change.
        QVERIFY(f.controller.alwaysAutoReconnectEnabled());
        QVERIFY(w.click(QStringLiteral("autoReconnectTileSwitch")));
        QVERIFY(!f.controller.alwaysAutoReconnectEnabled());
        QTRY_VERIFY(!w.find(QStringLiteral("autoReconnectTileSwitch"))->property("checked").toBool());
        QVERIFY(w.click(QStringLiteral("autoReconnectTileSwitch")));
        QVERIFY(f.controller.alwaysAutoReconnectEnabled());
        QTRY_VERIFY(w.find(QStringLiteral("autoReconnectTileSwitch"))->property("checked").toBool());
    }

    // Each tile opens its page, whose texts come from the configuration, and back returns.
    void settingsTilesOpenTheirPages() {
        UiFixture f;
        // The configuration is filled in before the window loads, and the support line and the
        // rate tile are later compared with these values.
        f.config.supportEmail = QStringLiteral("help@site.example");
        f.config.storeUrl = QStringLiteral("https://store.example/app");
        // Opens a log in a folder named "logs", which is the folder the log tile is expected to
        // open near the end of this test.
        QVERIFY(f.logger.openFile(f.dir.filePath(QStringLiteral("logs/morvane-vpn.log"))));
        Window w(f);
        QVERIFY(w.passSplash());
        f.ui.navigator()->open(Navigator::Page::Settings);
        QTRY_VERIFY(w.shown(QStringLiteral("privacyTile")));
        QVERIFY(stackAtRest(w));

        // Plain C strings, so that the same names can serve as the failure messages of QVERIFY2
        // and tell which tile went wrong.
        struct Case {
            const char* tile;
            const char* shownItem;
        };
        // Each round starts and ends on the settings page: the depth goes from 1 to 2 and back to
        // 1. A round that left its page open would make the next one fail.
        for (const Case& c : {Case{"privacyTile", "privacyText"}, Case{"supportTile", "supportLine0"},
                              Case{"aboutTile", "aboutText"}, Case{"plansTile", "plansPage"}}) {
            QVERIFY2(w.click(QString::fromLatin1(c.tile)), c.tile);
            QTRY_COMPARE(f.ui.navigator()->depth(), 2);
            QTRY_VERIFY2(w.shown(QString::fromLatin1(c.shownItem)), c.shownItem);
            if (QByteArray(c.tile) == "supportTile")
                QCOMPARE(w.text(QStringLiteral("supportLine0")), QStringLiteral("Email: help@site.example"));
            QVERIFY(stackAtRest(w));
            QTest::keyClick(w.window, Qt::Key_Escape); // the user's way back
            QTRY_COMPARE(f.ui.navigator()->depth(), 1);
            QTRY_VERIFY(w.shown(QStringLiteral("privacyTile")));
            // A click during the transition could miss the next tile, so the stack has to rest
            // before the loop goes on.
            QVERIFY(stackAtRest(w));
        }

        QVERIFY(w.click(QStringLiteral("rateTile")));
        // Comparing the whole list also proves that none of the tiles clicked before opened an
        // address.
        QCOMPARE(f.urlLauncher.opened, QList<QUrl>{QUrl(QStringLiteral("https://store.example/app"))});
        // The tiles for this computer, at the end of the page.
        QQuickItem* scroller = w.item(QStringLiteral("settingsScroll"));
        // Scrolls to the very end, as the tiles below are out of view until then. With content
        // 1200 high in a view of 700, for example, contentY becomes 500.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QTRY_VERIFY(w.shown(QStringLiteral("logFolderTile")));
        QVERIFY(w.click(QStringLiteral("logFolderTile")));
        QCOMPARE(f.urlLauncher.openedFolders.size(), 1);
        // The launcher must be given the folder and not the log file within it.
        QVERIFY(f.urlLauncher.openedFolders.at(0).toLocalFile().endsWith(QLatin1String("/logs")));
        QVERIFY(w.click(QStringLiteral("launchAtLoginTileSwitch")));
        QTRY_VERIFY(f.autostart.enabled);
        QVERIFY(w.item(QStringLiteral("launchAtLoginTileSwitch"))->property("checked").toBool());
        // An empty optional means never stored, which is not the same as a stored false. After the
        // click the value must be present and true.
        QVERIFY(!f.preferences.getBool(QStringLiteral("connect_on_start")).has_value()); // off until set
        QVERIFY(w.click(QStringLiteral("connectOnStartTileSwitch")));
        QTRY_COMPARE(f.preferences.getBool(QStringLiteral("connect_on_start")), std::optional<bool>(true));
        QVERIFY(w.click(QStringLiteral("desktopNoticesTileSwitch")));
        // value_or(true) makes a missing value count as on, so the check passes only when the
        // click has really stored false.
        QTRY_VERIFY(!f.preferences.getBool(QStringLiteral("desktop_notifications_enabled")).value_or(true));
        QVERIFY(w.shown(QStringLiteral("diagnosticsTile")));
    }

    // The Premium tab: a guest gets Login / Register (opening the sign-in page); a paid account
    // its plan; the links go to the launcher.
    void premiumTab_data() {
        QTest::addColumn<bool>("guest");
        QTest::newRow("guest") << true;
        QTest::newRow("pro user") << false;
    }
    void premiumTab() {
        QFETCH(bool, guest);
        UiFixture f;
        f.config.facebookUrl = QStringLiteral("https://facebook.example/morvane");
        if (guest) {
            f.signInAsGuest();
            f.servePlan(UiFixture::plan(QStringLiteral("guest")));
        } else {
            f.signInAsUser();
            // The name is expected in capitals on the card: "Pro Monthly" becomes "PRO MONTHLY
            // Active".
            f.servePlan(UiFixture::plan(QStringLiteral("pro"), {{"plan_name", "Pro Monthly"}}));
        }
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavPremium")));
        QTRY_VERIFY(w.shown(QStringLiteral("currentPlanCard")));
        QTRY_COMPARE(w.text(QStringLiteral("currentPlanTitle")),
                     guest ? QStringLiteral("Your VPN Plan") : QStringLiteral("PRO MONTHLY Active"));
        // Read without polling, which is sound because the title above has already settled for
        // this plan.
        QCOMPARE(w.shown(QStringLiteral("loginRegisterButton")), guest);
        QVERIFY(w.shown(QStringLiteral("planCardPLUS")));

        QQuickItem* scroll = w.item(QStringLiteral("premiumScroll"));
        // The links are at the bottom of the tab and must be scrolled into view before they can be
        // clicked.
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        QVERIFY(w.click(QStringLiteral("facebookLink")));
        QCOMPARE(f.urlLauncher.opened, QList<QUrl>{QUrl(f.config.facebookUrl)});

        if (!guest)
            return;
        // Back to the top, where the login button can be clicked again.
        scroll->setProperty("contentY", 0);
        QVERIFY(w.click(QStringLiteral("loginRegisterButton")));
        QTRY_COMPARE(f.ui.navigator()->depth(), 1);
        // Counted while the sign-in page is open, so that the request awaited below can come only
        // from its closing.
        const int requests = f.backend.count("GET", QStringLiteral("/user/plan-status"));
        f.ui.navigator()->back();
        QTRY_VERIFY(f.backend.count("GET", QStringLiteral("/user/plan-status")) > requests);
    }
};

// The window needs a GUI application object, which the guiless variant of this macro would not
// create.
QTEST_MAIN(PageScreensTest)
#include "tst_page_screens.moc"
