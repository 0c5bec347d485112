// The real screens, loaded offscreen over the real services (fake backend, virtual clock, engine
// double), driven by clicks on their controls.
#include "app/exit_cleanup.h"
#include "screen_window.h"
#include "ui/app/vpn_app_state.h"
#include "ui/navigator.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui/texts.h"
#include "ui_fixture.h"

#include <QTest>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// Opens the servers tab with the catalogue held back: the spinner shows alone; then the catalogue
// answers `answer` and the spinner goes.
bool showServersAfterTheLoad(UiFixture& f, Window& w, const FakeResponse& answer) {
    f.backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::heldUntilReleased(answer));
    if (!w.passSplash() || !w.click(QStringLiteral("bottomNavServers")))
        return false;
    if (!QTest::qWaitFor([&] { return w.shown(QStringLiteral("serversLoading")); }) ||
        w.shown(QStringLiteral("serversContent")))
        return false;
    if (!QTest::qWaitFor([&] { return f.backend.heldCount() >= 1; }))
        return false;
    f.backend.releaseHeld();
    return QTest::qWaitFor([&] { return !w.shown(QStringLiteral("serversLoading")); });
}

} // namespace

class ScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Any warning from the screens fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|QML|Binding"))); }

    void splashHandsOverToHome() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.window);
        QVERIFY(w.item(QStringLiteral("splashLogo")));
        QVERIFY(w.passSplash());
        QTRY_VERIFY(!w.item(QStringLiteral("splashLogo")));
        QCOMPARE(f.ui.navigator()->depth(), 0);
        QCOMPARE(w.text(QStringLiteral("powerCaption")), QStringLiteral("Tap to Connect"));
    }

    // Closing while the service does not answer: the overlay says what the window waits for, and
    // its button stops the wait.
    void closingOverlayLetsTheUserStopWaiting() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        addExitCleanup(f.lifecycle, f.controller, f.auth, f.engine);
        f.signInAsUser();
        f.backend.on("POST", QStringLiteral("/user/presence"), FakeResponse::silent());
        QVERIFY(!w.shown(QStringLiteral("quitNowButton")));
        const auto offlineSent = [&] {
            for (const Json& body : f.bodies(QStringLiteral("/user/presence"))) {
                if (jsonText(body["status"]) == QLatin1String("offline"))
                    return true;
            }
            return false;
        };
        f.ui.app()->requestClose();
        QTRY_VERIFY(w.shown(QStringLiteral("quitNowButton")));
        QTRY_VERIFY(offlineSent());
        QCOMPARE(f.window.destroyed, 0); // the offline presence gets no answer
        QVERIFY(w.click(QStringLiteral("quitNowButton")));
        QTRY_COMPARE(f.window.destroyed, 1);
        QVERIFY(f.lifecycle.backendCallsSkipped());
    }

    void bottomBarSwitchesTabsAndKeepsThemAlive() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        // A tab's page is made when it is first shown.
        const auto page = [&](const char* tab) {
            QQuickItem* loader = w.item(QLatin1String(tab));
            return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        };
        QVERIFY(!page("serversTab"));
        QVERIFY(w.click(QStringLiteral("bottomNavServers")));
        QCOMPARE(f.ui.home()->tab(), HomeScreenState::ServersTab);
        QQuickItem* servers = page("serversTab");
        QVERIFY(servers);
        QTRY_VERIFY(servers->isVisible());
        QVERIFY(!w.shown(QStringLiteral("homeTab")));
        QVERIFY(w.click(QStringLiteral("bottomNavProfile")));
        QCOMPARE(f.ui.home()->tab(), HomeScreenState::ProfileTab);
        QVERIFY(w.click(QStringLiteral("bottomNavHome")));
        QCOMPARE(f.ui.home()->tab(), HomeScreenState::HomeTab);
        QCOMPARE(page("serversTab"), servers); // the same page, not a new one
    }

    void sideMenuOpensTabsAndPages() {
        UiFixture f;
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("menuButton")));
        QTRY_COMPARE(w.item(QStringLiteral("sideMenuPanel"))->x(), 0.0);
        QCOMPARE(w.text(QStringLiteral("drawerAccountButton")),
                 QStringLiteral("Logout")); // no identity at all
        for (const QString& name :
             {"Home", "Servers", "Premium", "Profile", "Settings", "Support", "AboutUs"})
            QVERIFY2(w.shown(QStringLiteral("drawerItem") + name), qPrintable(name));

        QVERIFY(w.click(QStringLiteral("drawerItemServers")));
        QTRY_VERIFY(!w.shown(QStringLiteral("sideMenu")));
        QCOMPARE(f.ui.home()->tab(), HomeScreenState::ServersTab);

        // Settings opens over the home screen; the menu stays open underneath.
        QVERIFY(w.click(QStringLiteral("bottomNavHome")));
        QTRY_VERIFY(w.shown(QStringLiteral("menuButton")));
        QVERIFY(w.click(QStringLiteral("menuButton")));
        QTRY_COMPARE(w.item(QStringLiteral("sideMenuPanel"))->x(), 0.0);
        QVERIFY(w.click(QStringLiteral("drawerItemSettings")));
        QCOMPARE(f.ui.navigator()->depth(), 1);
        f.ui.navigator()->back();
        QTRY_COMPARE(f.ui.navigator()->depth(), 0);
        QTRY_VERIFY(w.shown(QStringLiteral("sideMenu")));
    }

    // A demo engine is said on the home tab, in the table's words; a real one is not mentioned.
    void homeTabSaysWhenTheEngineIsADemo() {
        for (const bool demo : {false, true}) {
            UiFixture f;
            f.config.demoEngine = demo;
            Window w(f);
            QVERIFY(w.passSplash());
            QTRY_VERIFY(w.find(QStringLiteral("powerButton")));
            QCOMPARE(w.shown(QStringLiteral("demoEngineNotice")), demo);
            QCOMPARE(w.find(QStringLiteral("demoEngineNotice"))->property("text").toString(),
                     Texts::homeDemoEngineNotice());
        }
    }

    void powerTapGoesThroughConnectingToConnected() {
        UiFixture f;
        f.signInAsUser();
        Window w(f);
        QVERIFY(w.passSplash());
        // The pill and the button in the colours the theme gives their tones.
        const auto tones = [&] {
            return std::pair{w.item(QStringLiteral("statePill"))->property("tone").value<QColor>(),
                             w.item(QStringLiteral("powerSection"))->property("tone").value<QColor>()};
        };
        const QColor red(QStringLiteral("#E63B34"));
        const QColor blue(QStringLiteral("#12B5FF"));
        const QColor green(QStringLiteral("#22C55E"));
        QCOMPARE(tones(), std::pair(red, blue));
        f.engine.setConnectDelay(5s);
        QVERIFY(w.click(QStringLiteral("powerButton")));
        QTRY_COMPARE(w.text(QStringLiteral("powerCaption")), QStringLiteral("Connecting..."));
        QTRY_VERIFY(f.controller.isConnecting());
        QTRY_COMPARE(tones(), std::pair(blue, blue));
        // Short waits (the engine's start, the settle wait after it, the window's own) run as they come.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (f.controller.isConnected())
                    return true;
                if (f.clock.pendingTimers() > 0 && f.clock.nextDelay() <= 5s)
                    f.clock.runNext();
                return false;
            },
            10000));
        QTRY_COMPARE(w.text(QStringLiteral("powerCaption")), QStringLiteral("Tap to Disconnect"));
        QTRY_VERIFY(w.find(QStringLiteral("statePill"))->property("text").toString() ==
                    QStringLiteral("Connected"));
        QTRY_COMPARE(tones(), std::pair(green, green));
    }

    void gateDialogCannotBeClosed() {
        UiFixture f;
        f.serveSettings({{"android_maintenance_enabled", true}});
        Window w(f);
        QVERIFY(QTest::qWaitFor([&] { return f.clock.pendingTimers() >= 1; }));
        f.clock.advance(1400ms);
        QObject* dialog = nullptr; // made when the gate first goes up
        QTRY_VERIFY((dialog = w.find(QStringLiteral("gateDialog"))) != nullptr);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(w.text(QStringLiteral("gateTitle")), QStringLiteral("Maintenance Mode"));

        // A closing popup stops being "opened" at once, before its exit transition.
        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(dialog->property("opened").toBool());
        QTest::mouseClick(w.window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog->property("opened").toBool());
        QVERIFY(w.item(QStringLiteral("splashLogo"))); // the splash never leaves
    }

    // The servers tab, first shown while its catalogue is on its way: the spinner, then the list.
    void serversTabShowsTheLoadedList() {
        Json list = Json::array();
        list.push_back(UiFixture::singaporeServer());
        list.push_back(UiFixture::server(9, QStringLiteral("Tokyo"), QStringLiteral("Japan")));
        UiFixture f;
        Window w(f);
        QVERIFY(showServersAfterTheLoad(f, w, FakeResponse::json({{"success", true}, {"servers", list}})));
        QVERIFY(w.shown(QStringLiteral("serverCard9")));
        QVERIFY(w.shown(QStringLiteral("serverCard7")));
        QVERIFY(!w.shown(QStringLiteral("serversEmpty")));
        QVERIFY(w.shown(QStringLiteral("serversSmartConnect")));
    }

    void serversTabShowsAFailedLoad() {
        UiFixture f;
        Window w(f);
        QVERIFY(showServersAfterTheLoad(f, w, FakeResponse::json({{"success", false}}, 503)));
        QTRY_VERIFY(w.shown(QStringLiteral("serversRetryButton")));
        QCOMPARE(w.text(QStringLiteral("serversErrorText")), QStringLiteral("Failed to load servers"));
    }

    void serversTabShowsAnEmptyList() {
        UiFixture f;
        Window w(f);
        QVERIFY(showServersAfterTheLoad(f, w, FakeResponse::json({{"success", true}, {"servers", Json::array()}})));
        QTRY_VERIFY(w.shown(QStringLiteral("serversEmpty")));
        QCOMPARE(w.text(QStringLiteral("serversEmpty")), QStringLiteral("No servers found"));
    }

    // A tap on a server card selects it and brings the Home tab back, showing that server.
    void choosingAServerReturnsHome() {
        UiFixture f;
        f.serveCatalogue({UiFixture::singaporeServer(),
                          UiFixture::server(9, QStringLiteral("Tokyo"), QStringLiteral("Japan"))});
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavServers")));
        QTRY_VERIFY(w.shown(QStringLiteral("serverCard9")));
        QVERIFY(!w.item(QStringLiteral("serverCard9"))->property("selected").toBool());
        QVERIFY(w.click(QStringLiteral("serverCard9")));
        QTRY_COMPARE(f.ui.home()->tab(), HomeScreenState::HomeTab);
        QCOMPARE(f.controller.selectedServerId(), 9);
        QTRY_VERIFY(w.shown(QStringLiteral("selectedServerCard")));
        QCOMPARE(w.find(QStringLiteral("selectedServerCard"))->property("title").toString(),
                 QStringLiteral("Tokyo"));
        QVERIFY(w.item(QStringLiteral("serverCard9"))->property("selected").toBool());
        QVERIFY(!w.item(QStringLiteral("serverCard7"))->property("selected").toBool());
    }

    // F5 and the search field: the list reloads, and typing narrows it.
    void serversSearchAndRefreshKey() {
        UiFixture f;
        f.serveCatalogue({UiFixture::singaporeServer(),
                          UiFixture::server(9, QStringLiteral("Tokyo"), QStringLiteral("Japan"))});
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavServers")));
        QTRY_VERIFY(w.shown(QStringLiteral("serverCard9")));
        QVERIFY(w.click(QStringLiteral("serverSearchField")));
        for (const char key : QByteArray("japan"))
            QTest::keyClick(w.window, key);
        QTRY_COMPARE(f.ui.servers()->searchText(), QStringLiteral("japan"));
        QTRY_VERIFY(!w.shown(QStringLiteral("serverCard7")));
        QVERIFY(w.shown(QStringLiteral("serverCard9")));
        QVERIFY(w.click(QStringLiteral("serverSearchClear")));
        QTRY_VERIFY(w.shown(QStringLiteral("serverCard7")));

        const int loads = f.backend.count("GET", QStringLiteral("/app/servers"));
        f.clock.advance(ServerRepository::kCacheWindow); // the cached list has aged out
        QTest::keyClick(w.window, Qt::Key_F5);
        QTRY_COMPARE(f.backend.count("GET", QStringLiteral("/app/servers")), loads + 1);
        QTRY_VERIFY(w.shown(QStringLiteral("serverCard9")));
    }
};

QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
