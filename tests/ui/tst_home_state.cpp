#include "services/kill_switch.h"
#include "services/user_connect.h"
#include "ui/format.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/premium/premium_screen_state.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui/tab_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Adds the home objects and the message record to the shared UI fixture. The references can be
// bound in the initialisers because the base, and with it ui, is constructed before the members
// here.
struct Fixture : UiFixture {
    HomeTabState& tab = *ui.homeTab();
    HomeScreenState& home = *ui.home();
    // Texts the tab asked to show, in order. Nothing empties the list, so a comparison covers the
    // whole test so far, not just the last tap.
    QStringList messages;

    Fixture() {
        QObject::connect(&tab, &HomeTabState::messageRequested, &tab,
                         [this](const QString& text) { messages.append(text); });
    }

    // `count` unread broadcasts, or a failing list when negative; a held list answers when the
    // test releases it.
    void serveUnread(int count, bool held = false) {
        // The reply is for the path rather than for one request, so it also answers later asks
        // until another call registers a new one.
        FakeResponse response;
        if (count < 0) {
            response = FakeResponse::json({{"success", false}, {"message", "down"}}, 500);
        } else {
            // The entries carry only an id and a title, with no read mark, so each of them counts
            // as unread: serveUnread(3) makes the badge "3".
            Json items = Json::array();
            for (int i = 1; i <= count; ++i)
                items.push_back({{"id", i}, {"title", "News"}});
            Json body = {{"success", true}};
            body["notifications"] = items;
            response = FakeResponse::json(body);
        }
        backend.on("GET", QStringLiteral("/app/notifications"),
                   held ? FakeResponse::heldUntilReleased(response) : response);
    }

    // Everything the power section shows.
    struct Look {
        // The pill and the button have separate tones because they differ while idle: the pill
        // shows Danger and the button Accent.
        QString pill;
        Tone::Value pillTone;
        Tone::Value buttonTone;
        // Set while a tap runs as well as while the controller connects, so it can be true
        // together with the caption "Tap to Disconnect".
        bool busyLook;
        QString caption;
        bool glowStrong;
    };
    // Compares the six values together, so a test states one complete look and a stray change in
    // any of them fails it. On a mismatch the actual values are printed, since QVERIFY alone would
    // report only the expression; tones appear as their enum numbers.
    bool shows(const Look& look) const {
        const bool same = tab.pillText() == look.pill && tab.pillTone() == look.pillTone &&
                          tab.buttonTone() == look.buttonTone && tab.busyLook() == look.busyLook &&
                          tab.caption() == look.caption && tab.glowStrong() == look.glowStrong;
        if (!same)
            qWarning() << "shown:" << tab.pillText() << int(tab.pillTone()) << int(tab.buttonTone())
                       << tab.busyLook() << tab.caption() << tab.glowStrong();
        return same;
    }
};

const Fixture::Look kIdle{"Not Connected", Tone::Danger, Tone::Accent, false, "Tap to Connect", false};
// A tap is running but the controller is not connecting: only the caption and the busy look differ
// from idle. The same look returns while a disconnect waits for the session end.
const Fixture::Look kTapRunning{"Not Connected", Tone::Danger, Tone::Accent, true, "Connecting...", false};
// Differs from the look above in the pill alone, which follows the controller once it has begun to
// connect.
const Fixture::Look kConnecting{"Connecting", Tone::Accent, Tone::Accent, true, "Connecting...", false};
const Fixture::Look kConnected{"Connected", Tone::Connected,     Tone::Connected,
                               false,       "Tap to Disconnect", true};

} // namespace

class HomeStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Qt Test calls this before each test function and before each data row, so rows share no
    // caches, preferences or request counts.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // ---- The home container ----

    void tabsSwitchAndIgnoreTheCurrentOne() {
        QSignalSpy changes(&f->home, &HomeScreenState::tabChanged);
        QCOMPARE(f->home.tab(), HomeScreenState::HomeTab);
        // Three calls that must change nothing: the current tab, then one value past each end of
        // the valid range 0 to 3.
        f->home.setTab(HomeScreenState::HomeTab);
        f->home.setTab(HomeScreenState::Tab(4));
        f->home.setTab(HomeScreenState::Tab(-1));
        QCOMPARE(changes.count(), 0);
        f->home.setTab(HomeScreenState::ServersTab);
        f->home.setTab(HomeScreenState::ServersTab);
        QCOMPARE(f->home.tab(), HomeScreenState::ServersTab);
        QCOMPARE(changes.count(), 1);
    }

    // One tab at a time is visible, and only while the home screen is the root page: the first
    // showing is each tab's start (the servers tab loads the catalogue then, not before).
    void tabsAreToldWhenTheyAreShown() {
        // The order must match the Tab enum, because visible() reports array positions: 1 is the
        // servers tab and 3 the profile tab.
        const std::array<TabState*, HomeScreenState::kTabCount> tabs{f->ui.homeTab(), f->ui.servers(),
                                                                    f->ui.premium(), f->ui.profile()};
        const auto visible = [&] {
            QList<int> shown;
            for (int i = 0; i < HomeScreenState::kTabCount; ++i) {
                if (tabs[i]->isTabVisible())
                    shown.append(i);
            }
            return shown;
        };
        f->home.setTab(HomeScreenState::ServersTab);
        // The tab is already chosen, but home is not yet the root page, so none counts as visible
        // and nothing is loaded for it.
        QCOMPARE(visible(), QList<int>());
        f->ui.navigator()->replaceRoot(Navigator::Page::Home);
        QCOMPARE(visible(), QList<int>{1});
        QTRY_COMPARE(f->backend.count("GET", QStringLiteral("/app/servers")), 1);
        f->ui.navigator()->open(Navigator::Page::Settings); // a page over home hides no tab
        QCOMPARE(visible(), QList<int>{1});
        f->home.setTab(HomeScreenState::ProfileTab);
        QCOMPARE(visible(), QList<int>{3});
        // Replacing the root, unlike opening a page on top, takes home away and hides the tab that
        // was showing.
        f->ui.navigator()->replaceRoot(Navigator::Page::Splash);
        QCOMPARE(visible(), QList<int>());
    }

    void leavingTheNotificationsRefreshesTheBadge() {
        Navigator& navigator = *f->ui.navigator();
        QSignalSpy opened(&navigator, &Navigator::openRequested);
        // The version is the signal to count unread entries again, so it stands here for a refresh
        // of the badge.
        const int version = f->notifications.notificationVersion();

        f->home.openNotifications();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().value<Navigator::Page>(), Navigator::Page::Notifications);
        QCOMPARE(f->notifications.notificationVersion(), version); // not before the user leaves

        // Puts a second page above the notifications. The first back() only uncovers them again;
        // the second one leaves them and must raise the version by exactly one.
        navigator.open(Navigator::Page::Settings);
        navigator.back(); // another page: nothing
        QCOMPARE(f->notifications.notificationVersion(), version);
        navigator.back();
        QCOMPARE(f->notifications.notificationVersion(), version + 1);
    }

    // ---- The power button ----

    void aTapWalksThroughTheStateTable() {
        // A delayed engine start holds the connecting phase open on the virtual clock, so that the
        // look in the middle can be checked.
        const milliseconds engineStart = 2s;
        f->engine.setConnectDelay(engineStart);
        f->tab.start();
        QVERIFY(f->shows(kIdle));
        QCOMPARE(f->tab.statusMessage(), QStringLiteral("Ready"));

        // Tapped: the settings and the plan are being read, the controller is untouched.
        f->tab.handleTap();
        QVERIFY(f->tab.busy());
        QVERIFY(f->shows(kTapRunning));

        // The controller connects; a second tap meanwhile is ignored (no disconnect).
        QVERIFY(f->waitForWait(engineStart));
        QVERIFY(f->shows(kConnecting));
        QCOMPARE(f->tab.statusMessage(), f->controller.statusMessage());
        // The first tap is still running, so this one is dropped. Without that guard it would act
        // as a disconnect and stop the engine.
        f->tab.handleTap();
        QCOMPARE(f->engine.stops(), 0);
        f->clock.advance(engineStart);
        // Up, while the tap still waits for the controller to finish.
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        // A mixed look that none of the constants covers: the tunnel is up, so pill, caption and
        // glow say connected, while the busy look lasts until the controller's settle wait is
        // over.
        QVERIFY(f->shows({"Connected", Tone::Connected, Tone::Connected, true, "Tap to Disconnect", true}));
        f->clock.advance(VpnController::kSettleWait);
        QTRY_VERIFY(!f->tab.busy());
        QVERIFY(f->controller.isConnected());
        QVERIFY(f->shows(kConnected));
        QCOMPARE(f->tab.statusMessage(), f->controller.statusMessage());
        QVERIFY(f->messages.isEmpty());

        // Disconnecting: the session end hangs, so the tap still runs after the tunnel is down.
        f->backend.on("POST", QStringLiteral("/sessions/end"), FakeResponse::silent());
        f->tab.handleTap();
        // Checked without waiting: the controller reports the tunnel down as soon as the tap is
        // handled, before the service has heard of the session end.
        QVERIFY(!f->controller.isConnected());
        QVERIFY(f->shows(kTapRunning));
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        QVERIFY(f->tab.busy());
        // The silent reply never comes, so only time-outs can end the tap. The clock moves on in
        // steps of one second until the tab is no longer busy.
        QVERIFY(f->clock.advanceUntil([&] { return !f->tab.busy(); }, 1s)); // the session end's tries run out
        QVERIFY(f->shows(kIdle));
        QCOMPARE(f->engine.stops(), 1);
        QVERIFY(f->messages.isEmpty());
    }

    // The mixed spellings show that letter case does not matter. "premium" is a plausible word but
    // not a paid code, so it is refused like an empty one.
    void onlyPaidPlansConnect_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("paid");
        QTest::newRow("PRO") << "PRO" << true;
        QTest::newRow("Ultra") << "Ultra" << true;
        QTest::newRow("plus") << "plus" << true;
        QTest::newRow("guest") << "guest" << false;
        QTest::newRow("free") << "free" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("premium") << "premium" << false;
    }
    void onlyPaidPlansConnect() {
        QFETCH(QString, code);
        QFETCH(bool, paid);
        // The controller reads the plan too; it must let a paid one through.
        f->servePlan(Fixture::plan(code));
        // Baselines, because the fixture may have fetched both before the tap.
        const int settingsBefore = f->backend.count("GET", "/app/settings");
        const int plansBefore = f->backend.count("GET", "/user/plan-status");

        f->tab.handleTap();
        // Only a paid plan gets as far as the controller, whose settle wait needs the clock to be
        // advanced. An unpaid tap ends after its reads, and waiting for that delay would fail.
        if (paid) {
            QVERIFY(f->waitForWait(VpnController::kSettleWait));
            f->clock.advance(VpnController::kSettleWait);
        }
        QTRY_VERIFY(!f->tab.busy());

        // Both read afresh, whatever the caches hold.
        QCOMPARE(f->backend.count("GET", "/app/settings"), settingsBefore + 1);
        // At least one more rather than exactly one, since on the paid path the controller reads
        // the plan as well.
        QVERIFY(f->backend.count("GET", "/user/plan-status") >= plansBefore + 1);
        QCOMPARE(f->controller.isConnected(), paid);
        QCOMPARE(int(f->engine.starts().size()), paid ? 1 : 0);
        QCOMPARE(f->messages, paid ? QStringList() : QStringList{UserConnect::kUpgradeMessage});
        QCOMPARE(f->tab.caption(),
                 paid ? QStringLiteral("Tap to Disconnect") : QStringLiteral("Tap to Connect"));
    }

    // The connect on start is the power button's connect, only when the user asked for it and
    // only while nothing connects yet.
    void connectOnStart_data() {
        // An invalid QVariant means that the preference is not written at all, which must behave
        // like "off"; toBool() on it gives false.
        QTest::addColumn<QVariant>("setting"); // the preference, or none
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("alreadyConnecting");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("never set") << QVariant() << "pro" << false << 0 << QStringList();
        QTest::newRow("off") << QVariant(false) << "pro" << false << 0 << QStringList();
        QTest::newRow("on, paid") << QVariant(true) << "pro" << false << 1 << QStringList();
        QTest::newRow("on, unpaid") << QVariant(true) << "free" << false << 0
                                    << QStringList{UserConnect::kUpgradeMessage};
        // The one engine start expected here comes from the earlier connect, not from
        // connectOnStart, which must add none.
        QTest::newRow("on, already connecting") << QVariant(true) << "pro" << true << 1 << QStringList();
    }
    void connectOnStart() {
        QFETCH(QVariant, setting);
        QFETCH(QString, code);
        QFETCH(bool, alreadyConnecting);
        QFETCH(int, starts);
        QFETCH(QStringList, messages);
        if (setting.isValid())
            f->preferences.setBool(UserConnect::kConnectOnStartKey, setting.toBool());
        f->servePlan(Fixture::plan(code));
        std::shared_ptr<Pending<void>> earlier;
        if (alreadyConnecting) {
            // Keeps the controller's own connect pending at its settle wait, so that
            // connectOnStart meets a connection already under way. The handle is held to the end
            // of the test.
            earlier = start(f->controller.connect());
            QVERIFY(f->waitForWait(VpnController::kSettleWait));
        }
        const int settingsBefore = f->backend.count("GET", "/app/settings");

        f->tab.connectOnStart();
        // Whether connectOnStart should do anything. It is true for the unpaid row too: that one
        // reads the settings and the plan, then stops with the upgrade message and no engine
        // start.
        const bool asked = setting.toBool() && !alreadyConnecting;
        QCOMPARE(f->tab.busy(), asked); // the power button's busy look while it runs
        if (asked && starts > 0)
            QVERIFY(f->waitForWait(VpnController::kSettleWait));
        // Ends the settle wait of whichever connect is pending, the earlier one or the one just
        // started.
        if (alreadyConnecting || starts > 0)
            f->clock.advance(VpnController::kSettleWait);
        QTRY_VERIFY(!f->tab.busy());
        if (starts > 0)
            QVERIFY(f->settle(1));

        // With "on, unpaid" this is one more settings request although starts is 0; with "on,
        // already connecting" it is none although starts is 1.
        QCOMPARE(f->backend.count("GET", "/app/settings"), settingsBefore + (asked ? 1 : 0));
        QCOMPARE(int(f->engine.starts().size()), starts);
        QCOMPARE(f->controller.isConnected(), starts > 0);
        QCOMPARE(f->messages, messages);
    }

    void aFailedReadShowsItsTextWithoutTheFirstPrefix() {
        // The text carries the prefix twice, so the expected "Exception: plan down" proves that
        // one is removed and the rest is left as the service sent it.
        f->backend.on(
            "GET", QStringLiteral("/user/plan-status"),
            FakeResponse::json({{"success", false}, {"message", "Exception: Exception: plan down"}}, 500));
        f->tab.handleTap();
        QTRY_VERIFY(!f->tab.busy());
        QCOMPARE(f->messages, QStringList{"Exception: plan down"});
        QVERIFY(f->shows(kIdle));
        QCOMPARE(int(f->engine.starts().size()), 0);
    }

    // The tunnel down under the block: the tab says so, and the power button lifts it.
    void whileBlockedThePowerButtonDisconnects() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        // With automatic reconnecting left on, the controller could bring the tunnel back by
        // itself, and the blocked state would not stay to be looked at.
        f->controller.setAlwaysAutoReconnectEnabled(false);
        f->tab.start();
        QVERIFY(f->connectNow());
        QCOMPARE(f->tab.blockedNotice(), QString());
        f->engine.exitByItself(9);
        // The pill says not connected, yet the caption offers to disconnect, because a tap now
        // lifts the block instead of connecting.
        QVERIFY(f->shows({"Not Connected", Tone::Danger, Tone::Accent, false, "Tap to Disconnect", false}));
        QCOMPARE(f->tab.blockedNotice(), QStringLiteral("Internet blocked until the VPN reconnects"));
        // The block was put up by this run, so it is reported by the notice and not by the offer
        // meant for one found at start.
        QVERIFY(!f->tab.leftoverOffer());
        f->tab.handleTap();
        QTRY_VERIFY(!f->tab.busy());
        QVERIFY(!f->firewall.inPlace);
        QVERIFY(f->shows(kIdle));
        QCOMPARE(f->tab.blockedNotice(), QString());
        QVERIFY(f->engine.starts().size() == 1); // lifted, not reconnected
    }

    // A block left by an earlier run: the tab offers to reconnect under it or to lift it.
    void aLeftoverBlockIsOffered_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect") << true;
        QTest::newRow("lift") << false;
    }
    void aLeftoverBlockIsOffered() {
        QFETCH(bool, reconnect);
        // Rules already in place before the controller's init() stand for an earlier run; init()
        // is where the controller finds them, so the order matters.
        f->firewall.inPlace = BlockRules{};
        run(f->controller.init());
        QVERIFY(f->tab.leftoverOffer());
        QCOMPARE(f->ui.overlays()->count(), 0); // not before the tab is first shown
        f->tab.start();
        QCOMPARE(f->ui.overlays()->count(), 1);
        // The overlay's state may be deleted once it closes. The guarded pointer then turns null,
        // and the check at the end accepts either a null pointer or a closed state.
        QPointer<OverlayState> offer = f->ui.overlays()->open().front().state;
        QCOMPARE(f->ui.overlays()->open().front().kind, Overlays::Kind::LeftoverBlock);
        QCOMPARE(f->tab.caption(), QStringLiteral("Tap to Disconnect"));
        if (reconnect) {
            f->tab.reconnect();
            QVERIFY(f->waitForWait(VpnController::kSettleWait));
            // The offer is withdrawn as soon as the reconnect is under way, not when it succeeds.
            QVERIFY(!f->tab.leftoverOffer());
            f->clock.advance(VpnController::kSettleWait);
            QTRY_VERIFY(!f->tab.busy());
            QVERIFY(f->controller.isConnected());
            // Reconnecting goes on under the block: the rules are still there once the tunnel is
            // up.
            QVERIFY(f->firewall.inPlace);
        } else {
            // The power button serves as the lifting choice here, in keeping with its caption, and
            // it must close the offer too.
            f->tab.handleTap();
            QTRY_VERIFY(!f->tab.busy());
            QVERIFY(!f->controller.isConnected());
            QVERIFY(!f->firewall.inPlace);
            QVERIFY(f->shows(kIdle));
        }
        QVERIFY(!f->tab.leftoverOffer());
        QVERIFY(!offer || !offer->isOpen());
        QCOMPARE(f->ui.overlays()->count(), 0);
    }

    void aTapWhileConnectingDisconnects() {
        f->engine.setConnectDelay(2s);
        // The connect is started on the controller directly, so the tab itself is not busy. A tap
        // is therefore taken as a disconnect, whereas one made during the tab's own connect is
        // ignored.
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s));
        QVERIFY(f->controller.isConnecting());
        const int settings = f->backend.count("GET", "/app/settings");

        f->tab.handleTap();
        QTRY_VERIFY(!f->tab.busy());
        // The cancelled connect is still held in the engine's two-second start. Without this step
        // its wait() below would not return.
        f->clock.advance(2s); // the engine's start ends; the sequence stops there
        QVERIFY(connecting->wait());
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->backend.count("GET", "/app/settings"), settings); // no connect path
        QVERIFY(f->shows(kIdle));
    }

    void aRewardReconnectIsClearedBeforeConnecting() {
        const auto key = VpnController::Keys::rewardReconnectRequired;
        // The preference has to be written before init(), which is what carries it over into the
        // controller.
        f->preferences.setBool(key, true);
        run(f->controller.init());
        QVERIFY(f->controller.rewardReconnectRequired());

        // An unpaid plan sends nothing to the controller.
        f->servePlan(Fixture::plan("free"));
        f->tab.handleTap();
        QTRY_VERIFY(!f->tab.busy());
        // The refused tap leaves the mark in place, so the reconnect is still required when a paid
        // plan is tried next.
        QCOMPARE(f->preferences.getBool(key), std::optional<bool>(true));

        f->servePlan(Fixture::plan("pro"));
        f->tab.handleTap();
        // The upgrade message's own four seconds may still be running beside the settle wait.
        QVERIFY(QTest::qWaitFor([&] { return f->clock.nextDelay() == VpnController::kSettleWait; }));
        // Read while the connect is still held at its settle wait, so the mark is known to be gone
        // before the connection completes.
        QCOMPARE(f->preferences.getBool(key), std::optional<bool>(false)); // cleared before connecting
        f->clock.advance(VpnController::kSettleWait);
        QTRY_VERIFY(!f->tab.busy());
        QVERIFY(f->controller.isConnected());
    }

    // ---- Smart connect and the selected server ----

    void serverCards_data() {
        // The smart card shows the server's name, or "Best Location" without one. The server
        // card's second line shows the region, or the country when the region is empty.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("smartSubtitle");
        QTest::addColumn<QString>("subtitle");
        // Only whether this is empty is used; the asset itself is compared with what
        // format::flagAsset gives for the country.
        QTest::addColumn<QString>("flag");
        QTest::newRow("region") << "JP 2"
                                << "Tokyo"
                                << "Japan"
                                << "JP 2"
                                << "Tokyo"
                                << "jp";
        QTest::newRow("no region") << "KR 1"
                                   << ""
                                   << "South Korea"
                                   << "KR 1"
                                   << "South Korea"
                                   << "kr";
        QTest::newRow("no name") << ""
                                 << ""
                                 << "Russia"
                                 << "Best Location"
                                 << "Russia"
                                 << "";
    }
    void serverCards() {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QFETCH(QString, country);
        QFETCH(QString, smartSubtitle);
        QFETCH(QString, subtitle);
        QFETCH(QString, flag);
        VpnServer server;
        server.id = 3;
        server.serverName = name;
        server.region = region;
        server.country = country;
        QSignalSpy changes(&f->tab, &HomeTabState::serverChanged);
        f->controller.changeServer(server);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f->tab.smartConnectSubtitle(), smartSubtitle);
        // Unlike the smart card, the title has no substitute text: an empty name stays empty.
        QCOMPARE(f->tab.serverTitle(), name);
        QCOMPARE(f->tab.serverSubtitle(), subtitle);
        QCOMPARE(f->tab.serverCountry(), country);
        QCOMPARE(f->tab.serverFlag(), format::flagAsset(country));
        QCOMPARE(f->tab.serverFlag().isEmpty(), flag.isEmpty());
    }

    void smartConnectConnectsThenAsksForTheInterstitial() {
        // The log line marks the moment when the interstitial is asked for. It serves as the event
        // here because this build shows no ad.
        const QString adLine = QStringLiteral("Interstitial ads are skipped in Windows build");
        // Empty until the line is logged, so the final comparison fails both when the line never
        // comes and when it comes before the connection is up.
        std::optional<bool> connectedAtAd;
        QObject::connect(&f->logger, &Logger::lineLogged, &f->tab, [&](const QString& line) {
            if (line == adLine)
                connectedAtAd = f->controller.isConnected();
        });
        f->tab.smartConnect();
        // Virtual time moves in small steps, and stands still while a backend call is on its way.
        for (int step = 0; step < 3000 && !connectedAtAd; ++step) {
            // Advancing while a request is in flight could let its virtual time-out fall due
            // before the real answer arrives. The loop allows 3000 steps of 10 ms, which is 30 s
            // of virtual time.
            QVERIFY(QTest::qWaitFor([this] { return f->api.requestsInFlight() == 0; }, 10000));
            f->clock.advance(10ms);
            // Lets queued events run, so that work released by the step can send its next request
            // before the loop looks again.
            QTest::qWait(0);
        }
        QCOMPARE(connectedAtAd, std::optional<bool>(true)); // asked once smart connect has ended
    }

    void statsFollowTheController() {
        // Before a connection there is no speed to show, so dashes stand in for the number while
        // the time starts at zero.
        QCOMPARE(f->tab.downloadText(), QStringLiteral("-- KB/s"));
        QCOMPARE(f->tab.uploadText(), QStringLiteral("-- KB/s"));
        QCOMPARE(f->tab.connectedTimeText(), QStringLiteral("00:00"));
        QVERIFY(f->connectNow());
        // Sixty-one seconds show the carry into minutes: 61 is one minute and one second, hence
        // "01:01".
        QVERIFY(f->tick(61));
        QCOMPARE(f->tab.connectedTimeText(), QStringLiteral("01:01"));
        QCOMPARE(f->tab.downloadText(), f->controller.downloadSpeedText());
        QCOMPARE(f->tab.uploadText(), f->controller.uploadSpeedText());
    }

    // ---- The unread badge ----

    void badgeTexts_data() {
        // The badge has room for one digit: 9 is shown as it is, and from 10 on the text is "9+",
        // while unreadCount() keeps the real number.
        QTest::addColumn<int>("unread"); // negative: the count fails
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("nine") << 9 << "9";
        QTest::newRow("ten") << 10 << "9+";
        QTest::newRow("twelve") << 12 << "9+";
        QTest::newRow("failure") << -1 << "";
    }
    void badgeTexts() {
        QFETCH(int, unread);
        QFETCH(QString, text);
        // A count shown before: a failed count takes it back to none.
        f->serveUnread(3);
        f->tab.start();
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("3"));

        f->serveUnread(unread);
        f->notifications.refreshBadge();
        QTRY_COMPARE(f->tab.badgeText(), text);
        QCOMPARE(f->tab.badgeVisible(), !text.isEmpty());
        // The failing row passes -1, which max() turns into 0: a failed count leaves no unread
        // entries rather than the earlier 3.
        QCOMPARE(f->tab.unreadCount(), std::max(unread, 0));
    }

    void aPendingCountKeepsThePreviousAndTheLastAskWins() {
        f->serveUnread(2);
        f->tab.start();
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("2"));
        QStringList shown;
        // Records each text the badge takes on, which also catches a value shown only for a
        // moment.
        connect(&f->tab, &HomeTabState::badgeChanged, &f->tab, [&] { shown.append(f->tab.badgeText()); });

        // Asked while a count runs: that count's answer is dropped for a newer one.
        f->serveUnread(5, true);
        f->notifications.refreshBadge();
        // The held request must have reached the backend before the next reply is registered;
        // otherwise the first ask could be answered with 7 and nothing would be overtaken.
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->serveUnread(7);
        f->notifications.refreshBadge();
        // Two counts have been asked for and neither is in, so the last known number stays instead
        // of a blank.
        QCOMPARE(f->tab.badgeText(), QStringLiteral("2"));
        f->backend.releaseHeld();
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("7"));
        QVERIFY(f->settle(0)); // every answer is in
        QCOMPARE(f->tab.badgeText(), QStringLiteral("7"));
        // The released answer of 5 never reached the badge; it went from 2 straight to 7.
        QCOMPARE(shown, QStringList{"7"});
        // One request each for the counts 2, 5 and 7: the dropped answer was still fetched, and
        // the later ask sent its own request.
        QCOMPARE(f->backend.count("GET", "/app/notifications"), 3);
    }

    void theBadgeCountsAgainWhenAConnectionStartsOrEndsButNotEveryTick() {
        f->serveUnread(1);
        f->tab.start();
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("1"));
        f->clock.advance(61s); // the count's cache has expired
        f->serveUnread(2);
        QVERIFY(f->connectNow());
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("2"));

        const int asked = f->backend.count("GET", "/app/notifications");
        f->serveUnread(4);
        // Longer than the 61 s that let the cached count expire above, so a badge that counted on
        // each tick would have sent a request by now.
        QVERIFY(f->tick(65));
        QCOMPARE(f->backend.count("GET", "/app/notifications"), asked);
        QCOMPARE(f->tab.badgeText(), QStringLiteral("2"));

        f->notifications.refreshBadge(); // as a resume does
        QTRY_COMPARE(f->tab.badgeText(), QStringLiteral("4"));
    }

    // ---- The plan usage card ----

    void planCardLines_data() {
        // Amounts of 1024 MB and more are shown in GB: 1536 gives "1.5 GB" and 2048 gives "2 GB",
        // while 1023 stays in MB. 1025 is just over 1 GB and reads "1.0 GB", where an exact 1024
        // reads "1 GB".
        QTest::addColumn<QString>("plan"); // "" when the fetch fails
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("unreachable") << "" << QStringList{"Guest", "Data used: 0 MB", "", ""};
        QTest::newRow("everything")
            << "{\"plan_code\": \"pro\", \"plan_name\": \"Pro\", \"data_used_mb\": 1536, "
               "\"session_data_remaining_mb\": 1023, \"monthly_remaining_mb\": 2048, "
               "\"data_remaining_mb\": 5}"
            << QStringList{"Pro", "Data used: 1.5 GB", "Session remaining: 1023 MB",
                           "Monthly remaining: 2 GB"};
        // Without separate session and monthly figures, data_remaining_mb fills both lines. In the
        // row above, its value of 5 is passed over because both figures are present.
        QTest::newRow("data remaining only")
            << "{\"plan_code\": \"plus\", \"plan_name\": \"Plus\", \"data_used_mb\": 1024, "
               "\"data_remaining_mb\": 1025}"
            << QStringList{"Plus", "Data used: 1 GB", "Session remaining: 1.0 GB",
                           "Monthly remaining: 1.0 GB"};
        QTest::newRow("no limits") << "{\"plan_code\": \"ultra\", \"plan_name\": \"Ultra\"}"
                                   << QStringList{"Ultra", "Data used: 0 MB", "", ""};
    }
    void planCardLines() {
        QFETCH(QString, plan);
        QFETCH(QStringList, lines);
        if (plan.isEmpty())
            f->backend.on("GET", QStringLiteral("/user/plan-status"),
                          FakeResponse::json({{"success", false}}, 500));
        else
            f->servePlan(parseJson(plan));
        f->tab.start();
        // The name and the usage are polled because the card changes only when the answer arrives;
        // the two remaining lines are then read at once.
        QTRY_COMPARE(f->tab.planName(), lines[0]);
        QTRY_COMPARE(f->tab.dataUsedText(), lines[1]);
        QCOMPARE(f->tab.sessionRemainingText(), lines[2]);
        QCOMPARE(f->tab.monthlyRemainingText(), lines[3]);
    }

    void thePlanCardFollowsPlanAndSignInChanges() {
        f->servePlan(Fixture::plan("pro", {{"plan_name", "Pro"}, {"data_used_mb", 10}}));
        f->tab.start();
        QTRY_COMPARE(f->tab.dataUsedText(), QStringLiteral("Data used: 10 MB"));
        // The start's banner check fetches the plan too, and so does every reload that new figures
        // bring; a forced fetch would join one still on its way. Wait until they have all ended:
        // nothing is in flight.
        QTRY_VERIFY(!f->logger.capturedStartingWith("HOME ADS: ").isEmpty());
        QVERIFY(QTest::qWaitFor([this] { return f->api.requestsInFlight() == 0; }));

        // Another screen's fetch finds new figures: the card fetches afresh, keeping the old ones
        // until the answer is in.
        f->servePlan(Fixture::plan("pro", {{"plan_name", "Pro"}, {"data_used_mb", 20}}));
        // Taken only after the start's fetches have ended, so that none of them can pass for the
        // reload tested here.
        const int before = f->backend.count("GET", "/user/plan-status");
        const int version = f->plans.planVersion();
        run(f->plans.getPlanStatus(true));
        // The version rises because the figures differ from the cached ones, 20 MB against 10 MB.
        // That change is what tells the card to reload.
        QCOMPARE(f->plans.planVersion(), version + 1);
        QTRY_COMPARE(f->tab.dataUsedText(), QStringLiteral("Data used: 20 MB"));
        // The card joins the forced fetch that raised the change instead of sending its own.
        QVERIFY(f->backend.count("GET", "/user/plan-status") >= before + 1);

        // A sign-in change: forced again, and a failure shows the defaults.
        f->backend.on("GET", QStringLiteral("/user/plan-status"),
                      FakeResponse::json({{"success", false}}, 500));
        // The card must not keep the previous account's figures: when the fetch after a sign-in
        // fails, it falls back to "Guest" and 0 MB.
        f->signInAsUser();
        QTRY_COMPARE(f->tab.planName(), QStringLiteral("Guest"));
        QCOMPARE(f->tab.dataUsedText(), QStringLiteral("Data used: 0 MB"));
    }

    // ---- The banner slot ----

    void bannerEligibility_data() {
        QTest::addColumn<bool>("settingsUp");
        QTest::addColumn<bool>("settingsBanner");
        QTest::addColumn<bool>("planAds");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("eligible");
        // The row's three switches must all be on for the banner to be eligible; each further row
        // turns one of them off.
        QTest::newRow("eligible") << true << true << true
                                  << "HOME ADS: plan=pro planAds=true banner=true eligible=true" << true;
        // The logged banner value already includes the plan: it reads false here although the
        // settings allow a banner.
        QTest::newRow("plan without ads")
            << true << true << false << "HOME ADS: plan=pro planAds=false banner=false eligible=false"
            << false;
        QTest::newRow("banner off") << true << false << true
                                    << "HOME ADS: plan=pro planAds=true banner=false eligible=false" << false;
        QTest::newRow("settings down")
            << false << true << true << "HOME ADS: eligibility failed Failed to load app settings" << false;
    }
    void bannerEligibility() {
        QFETCH(bool, settingsUp);
        QFETCH(bool, settingsBanner);
        QFETCH(bool, planAds);
        QFETCH(QString, line);
        QFETCH(bool, eligible);
        if (settingsUp) {
            Json body = {
                {"success", true},
                {"ads", {{"ads_enabled", true}, {"admob_enabled", true}, {"banner_enabled", settingsBanner}}},
                {"force_update", Json::object()}};
            f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json(body));
        } else {
            f->backend.on("GET", QStringLiteral("/app/settings"),
                          FakeResponse::json({{"success", false}}, 503));
        }
        f->servePlan(Fixture::plan("pro", {{"ads_enabled", planAds}}));

        f->tab.start();
        QVERIFY(f->settle(0));
        // The first plan fetch of the run raises the plan's version, which checks once more.
        const QStringList lines = f->logger.capturedStartingWith("HOME ADS: ");
        QVERIFY(!lines.isEmpty());
        // Repeats the expected line as often as lines were logged, so one check or several may
        // run, but each must have reached the same result.
        QCOMPARE(QStringList(lines.size(), line), lines);
        QCOMPARE(f->tab.bannerEligible(), eligible);
        QVERIFY(!f->tab.bannerVisible()); // the desktop draws no banner
    }

    void theBannerIsCheckedAgainOnPlanSignInAndPullToRefresh() {
        const auto checks = [this] { return f->logger.capturedStartingWith("HOME ADS: ").size(); };
        f->tab.start();
        QVERIFY(f->settle(0));
        // The baseline is read again after each settle, so that a late check from one trigger is
        // not credited to the next.
        qsizetype seen = checks();
        QVERIFY(seen > 0);

        f->signInAsUser();
        // The check follows the sign-in through two requests; a slow machine may not have begun it yet.
        QTRY_VERIFY(checks() > seen);
        QVERIFY(f->settle(0));
        seen = checks();

        // Another screen's fetch finds a changed plan.
        f->servePlan(Fixture::plan("pro", {{"data_used_mb", 99}}));
        run(f->plans.getPlanStatus(true));
        QTRY_VERIFY(checks() > seen);
        QVERIFY(f->settle(0));
        seen = checks();

        // Pull-to-refresh: the engine's state first, then the banner check.
        QSignalSpy refreshing(&f->tab, &HomeTabState::refreshingChanged);
        f->tab.refresh();
        QVERIFY(f->settle(0));
        // One change when the refresh begins and one when it ends.
        QCOMPARE(refreshing.count(), 2);
        QVERIFY(!f->tab.refreshing());
        QCOMPARE(checks(), seen + 1);
        // Position of the newest captured line with the prefix, or -1 when there is none.
        // Searching from the end skips the lines left by earlier checks.
        const auto lastLine = [this](const QString& prefix) {
            const QStringList& log = f->logger.captured();
            for (qsizetype i = log.size() - 1; i >= 0; --i)
                if (log[i].startsWith(prefix))
                    return i;
            return qsizetype(-1);
        };
        const qsizetype sync = lastLine("VPN STATE SYNC: nativeRunning=");
        // Needed before the comparison below, since a missing line gives -1, which would count as
        // earlier than any real position.
        QVERIFY(sync >= 0);
        QVERIFY(sync < lastLine("HOME ADS: "));
    }
};

QTEST_MAIN(HomeStateTest)
#include "tst_home_state.moc"
