// The tray icon and the desktop notices over the real services (fake backend, virtual clock,
// engine double).
#include "services/kill_switch.h"
#include "ui/app/vpn_app_state.h"
#include "ui/tray/desktop_notices.h"
#include "ui/tray/system_tray.h"
#include "ui/tray/tray_state.h"
#include "ui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

struct TrayFixture : UiFixture {
    DesktopNotices notices{controller, preferences, logger};
    TrayState state{controller, userConnect, lifecycle};
    SystemTray tray{state};
    FakeDesktopNotifier desktop;
    QStringList& told = desktop.shown; // the notices, as "title: text"

    TrayFixture() { notices.setNotifier(&desktop); }

    QAction* action(const char* name) { return tray.menu().findChild<QAction*>(QString::fromLatin1(name)); }
    bool shows(TrayState::Tone tone, const QString& toggle) {
        return action("trayToggle")->text() == toggle &&
               tray.icon().icon().cacheKey() == tray.iconFor(tone).cacheKey();
    }
};

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TrayFixture> f;

private slots:
    void init() { f = std::make_unique<TrayFixture>(); }
    void cleanup() { f.reset(); }

    // The menu's Connect is the power button's own path; the icon, the tooltip and the menu follow
    // the controller through connecting and connected, and back.
    void trayFollowsTheConnection() {
        f->signInAsUser();
        QVERIFY(f->shows(TrayState::Tone::Disconnected, QStringLiteral("Connect")));
        QCOMPARE(f->tray.icon().toolTip(), QStringLiteral("Morvane VPN: Not connected"));
        QCOMPARE(f->tray.menu().actions().size(), 5); // four actions and a separator

        f->engine.setConnectDelay(2s);
        f->action("trayToggle")->trigger();
        QVERIFY(f->waitForWait(2s));
        QVERIFY(f->shows(TrayState::Tone::Connecting, QStringLiteral("Cancel")));
        QVERIFY(f->tray.icon().toolTip().startsWith(QStringLiteral("Morvane VPN: Connecting")));
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QTRY_VERIFY(f->controller.isConnected() && !f->state.busy());
        QVERIFY(f->shows(TrayState::Tone::Connected, QStringLiteral("Disconnect")));
        QCOMPARE(f->tray.icon().toolTip().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Morvane VPN: Connected to ") + f->controller.selectedServerName());
        QVERIFY(f->tray.icon().toolTip().contains(QStringLiteral("↓ ")));

        f->action("trayToggle")->trigger();
        QTRY_VERIFY(!f->controller.isConnected());
        QVERIFY(f->shows(TrayState::Tone::Disconnected, QStringLiteral("Connect")));
        QTRY_COMPARE(f->engine.stops(), 1);
    }

    // The menu's Connect refuses an unpaid plan with the power button's message, and the
    // controller never hears of it.
    void anUnpaidPlanIsRefusedFromTheTray() {
        f->signInAsUser();
        f->servePlan(TrayFixture::plan(QStringLiteral("free")));
        QSignalSpy messages(&f->state, &TrayState::messageRequested);
        f->action("trayToggle")->trigger();
        QVERIFY(messages.wait());
        QCOMPARE(messages.first().first().toString(), UserConnect::kUpgradeMessage);
        QTRY_VERIFY(!f->state.busy());
        QCOMPARE(int(f->engine.starts().size()), 0);
        QVERIFY(f->shows(TrayState::Tone::Disconnected, QStringLiteral("Connect")));
    }

    // Show window asks the host; Quit is the window's close request (the exit clean-up).
    void showAndQuit() {
        QSignalSpy show(&f->state, &TrayState::showWindowRequested);
        f->action("trayShowWindow")->trigger();
        QCOMPARE(show.size(), 1);
        emit f->tray.icon().activated(QSystemTrayIcon::Trigger);
        QCOMPARE(show.size(), 2);
        f->action("trayQuit")->trigger();
        QVERIFY(f->ui.app()->closing());
        QTRY_COMPARE(f->window.destroyed, 1);
    }

    // One notice per event: the connection up, the engine stopping, auto-reconnect giving up; none
    // for the user's own disconnect, and none at all once they are switched off.
    void noticesTellEachEventOnce() {
        f->signInAsUser();
        f->controller.setAlwaysAutoReconnectEnabled(false);
        QVERIFY(f->connectNow());
        QCOMPARE(f->told, QStringList{QStringLiteral("Connected: Your traffic now goes through SG 1.")});

        f->engine.exitByItself(137);
        QTRY_COMPARE(f->told.size(), 2);
        QVERIFY2(f->told.last().startsWith(QStringLiteral("Connection lost: The VPN engine stopped unexpectedly (exit code 137).")),
                 qPrintable(f->told.last()));
        emit f->controller.autoReconnectGaveUp();
        emit f->controller.autoReconnectGaveUp();
        QCOMPARE(f->told.size(), 3);
        QCOMPARE(f->told.last(), QStringLiteral("Could not reconnect: Auto-reconnect has given up. Your traffic is "
                                                "not protected by the VPN."));

        QVERIFY(f->connectNow());
        QCOMPARE(f->told.size(), 4);
        run(f->controller.disconnect(true));
        QCOMPARE(f->told.size(), 4);

        f->notices.setEnabled(false);
        QCOMPARE(f->preferences.getBool(DesktopNotices::kEnabledKey), std::optional<bool>(false));
        QVERIFY(f->connectNow());
        QCOMPARE(f->told.size(), 4);
        DesktopNotices later(f->controller, f->preferences, f->logger);
        QVERIFY(!later.enabled()); // the setting outlives the process
    }

    // Through a demo engine, the connection's notice does not claim that traffic goes through it.
    void aDemoEngineIsToldOnConnecting() {
        f->signInAsUser();
        f->notices.setDemoEngine(true);
        QVERIFY(f->connectNow());
        QCOMPARE(f->told,
                 QStringList{QStringLiteral("Connected: The demo engine is connected to SG 1, but your "
                                            "traffic is not tunnelled.")});
    }

    // While the block holds traffic back, the tray and the notice say so, and the menu's action
    // lifts it.
    void theBlockIsToldAndLiftedFromTheTray() {
        f->signInAsUser();
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        f->controller.setAlwaysAutoReconnectEnabled(false);
        QVERIFY(f->connectNow());
        f->engine.exitByItself(137);
        QCOMPARE(f->tray.icon().toolTip(), QStringLiteral("Morvane VPN: Internet blocked until the VPN reconnects"));
        QVERIFY(f->shows(TrayState::Tone::Disconnected, QStringLiteral("Disconnect")));
        QCOMPARE(f->told.size(), 2); // connected, then blocked: one notice for the drop
        QCOMPARE(f->told.last(), QStringLiteral("Internet blocked: Internet blocked until the VPN reconnects."));
        emit f->controller.autoReconnectGaveUp();
        QCOMPARE(f->told.last(), QStringLiteral("Could not reconnect: Auto-reconnect has given up. The internet "
                                                "stays blocked until you disconnect."));

        f->action("trayToggle")->trigger();
        QTRY_VERIFY(!f->firewall.inPlace && !f->state.busy());
        QVERIFY(f->shows(TrayState::Tone::Disconnected, QStringLiteral("Connect")));
        QCOMPARE(f->tray.icon().toolTip(), QStringLiteral("Morvane VPN: Not connected"));
        QCOMPARE(f->told.size(), 3);
    }

    // A plan limit that ends the session says which limit it was.
    void sessionLimitIsTold() {
        f->servePlan(TrayFixture::plan(QStringLiteral("pro"), {{"session_limit_minutes", 1}}));
        f->signInAsUser();
        QVERIFY(f->connectNow());
        QVERIFY(f->clock.advanceUntil([&] { return !f->controller.isConnected(); }, 1s));
        QCOMPARE(f->told.last(), QStringLiteral("Session time limit reached: This session has lasted as long as your "
                                                "plan allows. The VPN is disconnected."));
        QCOMPARE(f->told.size(), 2);
    }
};

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
