// "Block the internet when the VPN drops", as the connection controller drives it: the block is
// armed before sing-box starts, held while the tunnel is down and the client reconnects, moved
// with the endpoint, and lifted on every way of disconnecting. The firewall is a double that
// records every change.
#include "support/controller_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Fixture = ControllerFixture;

const QString kBlocked = QStringLiteral("Internet blocked until the VPN reconnects");

} // namespace

class VpnControllerBlockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Started with the switch on, connected to server 7.
    bool startAndConnectBlocked() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        return f->connectNow() && f->firewall.inPlace.has_value();
    }
    QString address(qint64 serverId) {
        return f->resolver.addressOf(QStringLiteral("s%1.example.net").arg(serverId)).toString();
    }
    // The block lets through sing-box's endpoint and the client's own service, nothing else.
    QStringList allowed(qint64 serverId) {
        const QUrl service(f->backend.baseUrl());
        return {address(serverId) + QStringLiteral(":443"),
                service.host() + QLatin1Char(':') + QString::number(service.port())};
    }
    int removals() const { return int(f->firewall.changes.count(std::nullopt)); }
    int attempts() const { return int(f->logger.captured().count("AUTO RECONNECT START")); }
    // Lets virtual time run, half a second at a time, until no timer but the connection's tick is
    // left and nothing is in flight.
    bool runUntilQuiet() {
        for (int i = 0; i < 60; ++i) {
            deliverQueuedCalls();
            if (!QTest::qWaitFor([&] { return f->api.requestsInFlight() == 0; }))
                return false;
            if (f->clock.pendingTimers() <= (f->controller.isConnected() ? 1 : 0))
                return true;
            f->clock.advance(500ms);
        }
        return false;
    }
    bool runFailingAttempt() {
        const auto failures = [&] { return f->logger.capturedStartingWith("AUTO RECONNECT ERROR: ").size(); };
        const qsizetype before = failures();
        f->clock.advance(*f->clock.nextDelay());
        return QTest::qWaitFor([&] { return failures() == before + 1; });
    }

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void offTheFirewallIsNeverTouched() {
        run(f->controller.init());
        QVERIFY(f->connectNow());
        f->engine.exitByItself(9);
        QVERIFY(!f->controller.internetBlocked());
        QVERIFY(f->disconnectNow());
        QVERIFY(f->firewall.changes.isEmpty());
        QVERIFY(f->resolver.lookups.isEmpty());
    }

    void armedBeforeSingBoxStarts() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        f->firewall.delay = 2s;
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s));
        QVERIFY(f->engine.starts().isEmpty()); // sing-box waits for the block
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        QCOMPARE(f->engine.starts().size(), 1);
        QCOMPARE(f->firewall.destinations(), allowed(7));
        const BlockRules& rules = *f->firewall.inPlace;
        QCOMPARE(rules.tunnelInterface, QStringLiteral("morvane0"));
        QCOMPARE(rules.tunnelNetworks, QStringList{"172.19.0.1/30"});
        QCOMPARE(rules.localNetworks, QStringList({"192.168.0.0/16", "10.0.0.0/8", "172.16.0.0/12", "127.0.0.0/8"}));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
        QVERIFY(!f->controller.internetBlocked()); // the tunnel carries the traffic
        QVERIFY(f->logged(QStringLiteral("KILL SWITCH: block armed for s7.example.net:443")));
    }

    // Every way the user (or the plan) ends the connection lifts the block.
    void liftedOnEveryWayOfDisconnecting_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("tunnelDownFirst");
        for (const bool down : {false, true}) {
            const char* when = down ? " while blocked" : " while connected";
            for (const char* way : {"power button", "exit clean-up", "session limit", "data limit",
                                    "switch turned off", "exit without the service"})
                QTest::newRow(qPrintable(QString::fromLatin1(way) + QLatin1String(when))) << QString::fromLatin1(way)
                                                                                          << down;
        }
    }
    void liftedOnEveryWayOfDisconnecting() {
        QFETCH(QString, way);
        QFETCH(bool, tunnelDownFirst);
        QVERIFY(startAndConnectBlocked());
        if (tunnelDownFirst) {
            f->controller.setAlwaysAutoReconnectEnabled(false);
            f->engine.exitByItself(9);
            QVERIFY(f->controller.internetBlocked());
        }
        if (way == "power button")
            QVERIFY(f->disconnectNow());
        else if (way == "exit clean-up")
            QVERIFY(f->disconnectNow(true, QStringLiteral("app_exit")));
        else if (way == "session limit")
            QVERIFY(f->disconnectNow(false, QStringLiteral("session_limit_reached")));
        else if (way == "data limit")
            QVERIFY(f->disconnectNow(false, QStringLiteral("data_limit_reached")));
        else if (way == "switch turned off")
            QCOMPARE(run(f->controller.setBlockInternetOnDrop(false)), QString());
        else
            run(f->controller.liftBlock());
        QVERIFY(!f->firewall.inPlace);
        QCOMPARE(removals(), 1);
        QVERIFY(!f->controller.internetBlocked());
        QVERIFY(f->logged("KILL SWITCH: block lifted"));
    }

    // The service hears of the disconnect at once, however long the firewall takes: the session's
    // last report and its end leave while the block is still being lifted (a connect that came
    // meanwhile would otherwise have its own session's books taken for the old one's).
    void theServiceIsToldWhileTheBlockIsLifted() {
        QVERIFY(startAndConnectBlocked());
        f->traffic.setCounters(1000 + 7000, 500 + 2000);
        f->firewall.delay = 2s;
        auto disconnecting = start(f->controller.disconnect());
        QVERIFY(QTest::qWaitFor([&] { return f->endReasons() == QStringList{"user_disconnect"}; }));
        QCOMPARE(f->usageReports().size(), 1);
        QCOMPARE(jsonText(f->usageReports().last()["total_bytes"]), QStringLiteral("9000"));
        QVERIFY(f->firewall.inPlace);
        f->clock.advance(2s);
        QVERIFY(disconnecting->wait());
        QVERIFY(!f->firewall.inPlace);
        QVERIFY(!f->controller.internetBlocked());
    }

    // The block holds while sing-box is gone, through every failed attempt and after the last one,
    // and the reconnect that works keeps it.
    void heldAcrossReconnectAttempts() {
        QVERIFY(startAndConnectBlocked());
        f->engine.script({false, false, false, false, false});
        f->engine.exitByItself(137);
        QVERIFY(f->controller.internetBlocked());
        QCOMPARE(f->controller.statusMessage(),
                 QStringLiteral("The VPN engine stopped unexpectedly (exit code 137). %1. Reconnecting...")
                     .arg(kBlocked));
        QSignalSpy gaveUp(&f->controller, &VpnController::autoReconnectGaveUp);
        for (int attempt = 0; attempt < 5; ++attempt) {
            QVERIFY(runFailingAttempt());
            QVERIFY(f->controller.internetBlocked());
            QCOMPARE(f->firewall.destinations(), allowed(7));
        }
        QVERIFY(f->settle(0));
        QCOMPARE(gaveUp.size(), 1);
        QCOMPARE(removals(), 0);
        QVERIFY(f->controller.internetBlocked()); // for good, until the user disconnects

        // A connect that works later (the window offers one) keeps it.
        QVERIFY(f->connectNow());
        QVERIFY(!f->controller.internetBlocked());
        QCOMPARE(removals(), 0);
        f->engine.exitByItself(1);
        QVERIFY(f->controller.internetBlocked());
    }

    // A lost network drops the tunnel for the reconnect: the block stays through it.
    void heldAcrossANetworkLoss() {
        QVERIFY(startAndConnectBlocked());
        f->connectivity.reportOffline();
        QVERIFY(!f->controller.internetBlocked()); // the tunnel still runs
        f->engine.script({false});
        f->connectivity.reportOnline();
        QVERIFY(runFailingAttempt());
        QVERIFY(f->controller.internetBlocked());
        QCOMPARE(f->endReasons(), QStringList{"network_change"});
        QCOMPARE(removals(), 0);
        QVERIFY(f->firewall.inPlace);
    }

    // A new server: the block moves in one step, before the new sing-box starts, and is never
    // lifted in between.
    void movedWithTheEndpointBeforeSingBoxStarts() {
        f->serveCatalogue({Fixture::singaporeServer(), Fixture::server(8, QStringLiteral("JP 1"), QStringLiteral("Japan"))});
        QVERIFY(startAndConnectBlocked());
        f->firewall.delay = 2s;
        const QList<VpnServer> servers = run(f->servers.getServers(false));
        auto changing = start(f->controller.changeServerAndReconnect(servers.last()));
        QVERIFY(f->waitForWait(2s));
        QCOMPARE(f->engine.starts().size(), 1); // the new sing-box waits for the block
        QCOMPARE(f->firewall.destinations(), allowed(7));
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        QCOMPARE(f->engine.starts().size(), 2);
        QCOMPARE(f->engine.starts().last().host, QStringLiteral("s8.example.net"));
        QCOMPARE(f->firewall.destinations(), allowed(8));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(changing->wait());
        QVERIFY(f->controller.isConnected());
        QCOMPARE(removals(), 0);
        QVERIFY(f->logged("KILL SWITCH: block moved to s8.example.net:443"));
    }

    // The first connect that fails takes its block with it: the VPN was never on. One that fails
    // while the block already held leaves it (a reconnect after a drop).
    void aFailedFirstConnectLiftsItsBlock() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        f->engine.script({false});
        QVERIFY(f->connectFailing());
        QVERIFY(!f->firewall.inPlace);
        QCOMPARE(f->firewall.changes.size(), 2);
        QVERIFY(!f->controller.internetBlocked());
        QCOMPARE(f->controller.statusMessage(),
                 QStringLiteral("SG 1 Main: sing-box exited immediately. Run the app as Administrator."));
    }

    // Without the block, nothing starts: no connection goes out unprotected.
    void aBlockThatCannotBeMadeStopsTheConnect_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("unresolvable");
        QTest::addColumn<QString>("status");
        QTest::newRow("no rights")
            << QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as root)") << false
            << QStringLiteral("SG 1 Main: Could not block the internet outside the VPN: changing the firewall "
                              "needs administrator rights (run Morvane VPN as root)");
        QTest::newRow("endpoint does not resolve")
            << QString() << true
            << QStringLiteral("SG 1 Main: Could not block the internet outside the VPN: cannot resolve "
                              "s7.example.net: Host not found");
    }
    void aBlockThatCannotBeMadeStopsTheConnect() {
        QFETCH(QString, refusal);
        QFETCH(bool, unresolvable);
        QFETCH(QString, status);
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        f->firewall.refusal = refusal;
        if (unresolvable)
            f->resolver.failing << QStringLiteral("s7.example.net");
        QVERIFY(f->connectFailing());
        QCOMPARE(f->controller.statusMessage(), status);
        QVERIFY(f->engine.starts().isEmpty());
        QVERIFY(!f->firewall.inPlace);
        QVERIFY(!f->controller.internetBlocked());
    }

    void theSwitchIsRefusedWithoutRights() {
        run(f->controller.init());
        f->firewall.refusal = QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as root)");
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)),
                 QStringLiteral("Cannot block the internet when the VPN drops: changing the firewall needs "
                                "administrator rights (run Morvane VPN as root)"));
        QVERIFY(!f->controller.blockInternetOnDrop());
        QVERIFY(!f->preferences.getBool(KillSwitch::kEnabledKey).value_or(false));
    }

    // Turned on while connected, the block goes around the running tunnel at once; when it cannot,
    // the switch goes back off and says why.
    void turnedOnWhileConnectedBlocksAtOnce_data() {
        QTest::addColumn<bool>("resolves");
        QTest::newRow("blocked") << true;
        QTest::newRow("endpoint does not resolve") << false;
    }
    void turnedOnWhileConnectedBlocksAtOnce() {
        QFETCH(bool, resolves);
        run(f->controller.init());
        QVERIFY(f->connectNow());
        if (!resolves)
            f->resolver.failing << QStringLiteral("s7.example.net");
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)),
                 resolves ? QString()
                          : QStringLiteral("Could not block the internet outside the VPN: cannot resolve "
                                           "s7.example.net: Host not found"));
        QCOMPARE(f->controller.blockInternetOnDrop(), resolves);
        QCOMPARE(f->preferences.getBool(KillSwitch::kEnabledKey), std::optional<bool>(resolves));
        QCOMPARE(f->firewall.destinations(), resolves ? allowed(7) : QStringList());
        f->controller.setAlwaysAutoReconnectEnabled(false);
        f->engine.exitByItself(2);
        QCOMPARE(f->controller.internetBlocked(), resolves);
    }

    // The switch changed while the firewall or sing-box is still busy with an earlier change: the
    // last change decides, and a tunnel that comes up with the switch on is blocked around.
    void turnedOnWhileSingBoxStarts() {
        run(f->controller.init());
        f->engine.setConnectDelay(2s);
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s));
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)), QString());
        QVERIFY(!f->firewall.inPlace); // nothing runs yet to block around
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        QCOMPARE(f->firewall.destinations(), allowed(7));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
    }
    void turnedOffAndOnWhileTheBlockIsMade() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        f->firewall.delay = 2s;
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s)); // the block is being made
        auto off = start(f->controller.setBlockInternetOnDrop(false));
        auto on = start(f->controller.setBlockInternetOnDrop(true));
        QVERIFY(on->wait());
        for (int change = 0; change < 3; ++change) { // the arm, the lift asked for meanwhile, the arm again
            QVERIFY(f->waitForWait(2s));
            f->clock.advance(2s);
        }
        QVERIFY(off->wait());
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->firewall.changes.size(), 3);
        QCOMPARE(f->firewall.destinations(), allowed(7));
    }
    // Turned on while sing-box starts, then off and on again while the block goes around the new
    // tunnel: the lift asked for in between must not leave the connection without its block.
    void turnedOffAndOnWhileTheNewTunnelIsBlockedAround() {
        run(f->controller.init());
        f->engine.setConnectDelay(2s);
        f->firewall.delay = 2s;
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s)); // sing-box starts
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)), QString());
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(2s)); // sing-box runs; the block goes around it
        auto off = start(f->controller.setBlockInternetOnDrop(false));
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)), QString());
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait, 1)); // and the lift asked for meanwhile
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
        QVERIFY(runUntilQuiet());
        QVERIFY(off->wait());
        QVERIFY(f->controller.blockInternetOnDrop());
        QCOMPARE(f->firewall.destinations(), allowed(7));
        QVERIFY(f->controller.isConnected());
    }
    // sing-box exits by itself while the block is put around it: the connect fails, and no session
    // is opened for a tunnel that is gone.
    void singBoxExitingWhileBlockedAroundFailsTheConnect() {
        run(f->controller.init());
        f->engine.setConnectDelay(2s);
        f->firewall.delay = 2s;
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s));
        QCOMPARE(run(f->controller.setBlockInternetOnDrop(true)), QString());
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(2s));
        f->engine.exitByItself(1);
        QVERIFY(runUntilQuiet()); // the block made, then lifted again
        QVERIFY(connecting->wait());
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QVERIFY2(f->controller.statusMessage().contains(QStringLiteral("sing-box exited while connecting")),
                 qPrintable(f->controller.statusMessage()));
        QCOMPARE(f->backend.count("POST", QStringLiteral("/sessions/start")), 0);
        QVERIFY(!f->firewall.inPlace); // the VPN was never on
    }
    void turnedOnAndOffAroundARunningTunnel() {
        run(f->controller.init());
        QVERIFY(f->connectNow());
        f->firewall.delay = 2s;
        auto on = start(f->controller.setBlockInternetOnDrop(true));
        auto off = start(f->controller.setBlockInternetOnDrop(false));
        f->clock.advance(2s);
        QVERIFY(QTest::qWaitFor([&] { return f->firewall.changes.size() == 1; })); // the arm
        f->clock.advance(2s); // the lift, asked for meanwhile
        QVERIFY(on->wait());
        QVERIFY(off->wait());
        QCOMPARE(*on->value, QString());
        QVERIFY(!f->controller.blockInternetOnDrop());
        QVERIFY(!f->firewall.inPlace);
        f->controller.setAlwaysAutoReconnectEnabled(false);
        f->engine.exitByItself(2);
        QVERIFY(!f->controller.internetBlocked());
    }

    // A tunnel found running at the start (the window opened again while sing-box ran on) is
    // blocked around as one this run started.
    void aTunnelFoundRunningIsBlockedAround() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        f->preferences.setInt("last_connected_server_id", 7);
        f->engine.setRunning(true);
        run(f->controller.syncNativeVpnState());
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->firewall.destinations(), allowed(7));
        f->controller.setAlwaysAutoReconnectEnabled(false);
        f->engine.exitByItself(2);
        QVERIFY(f->controller.internetBlocked());
    }

    // A disconnect while the block is still being put in place: it ends lifted, sing-box never runs.
    void disconnectWhileArmingEndsLifted() {
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        f->firewall.delay = 2s;
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(2s));
        auto disconnecting = start(f->controller.disconnect());
        f->clock.advance(2s);
        QVERIFY(f->waitForWait(2s)); // the lift, after the arm
        f->clock.advance(2s);
        QVERIFY(connecting->wait());
        QVERIFY(disconnecting->wait());
        QVERIFY(!f->firewall.inPlace);
        QVERIFY(f->engine.starts().isEmpty());
        QVERIFY(!f->controller.isConnected());
    }

    // A block left by a run that was killed: the next start takes it over, and offers to
    // reconnect or to lift it.
    void aLeftoverBlockIsTakenOverAtTheStart_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect") << true;
        QTest::newRow("lift") << false;
    }
    void aLeftoverBlockIsTakenOverAtTheStart() {
        QFETCH(bool, reconnect);
        f->firewall.inPlace = BlockRules{};
        run(f->controller.init());
        QVERIFY(f->controller.leftoverBlockFound());
        QVERIFY(f->controller.internetBlocked());
        QVERIFY(f->logged("KILL SWITCH: a block of an earlier run holds; reconnect or disconnect to lift it"));
        if (reconnect) {
            QVERIFY(f->connectNow()); // held even with the switch off: the VPN is meant to be on
            QVERIFY(!f->controller.leftoverBlockFound());
            QCOMPARE(f->firewall.destinations(), allowed(7));
            QCOMPARE(removals(), 0);
        } else {
            QVERIFY(f->disconnectNow());
            QVERIFY(!f->firewall.inPlace);
            QVERIFY(!f->controller.leftoverBlockFound());
            QVERIFY(!f->controller.internetBlocked());
        }
    }

    // The block of another client that runs the tunnel (a `connect` of the same data folder) is
    // theirs: this one neither takes it over nor moves it.
    void anotherClientsBlockIsLeftAlone() {
        f->firewall.inPlace = BlockRules{};
        f->engine.setHeldElsewhere(true);
        f->preferences.setBool(KillSwitch::kEnabledKey, true);
        run(f->controller.init());
        QVERIFY(!f->controller.leftoverBlockFound());
        QVERIFY(!f->controller.internetBlocked());
        QVERIFY(f->connectFailing());
        QCOMPARE(f->controller.statusMessage(),
                 QStringLiteral("SG 1 Main: Another Morvane VPN (process 4242) is using the tunnel. Disconnect it "
                                "first."));
        QVERIFY(f->disconnectNow());
        QVERIFY(f->firewall.changes.isEmpty());
        QVERIFY(f->firewall.inPlace);
    }
};

QTEST_GUILESS_MAIN(VpnControllerBlockTest)
#include "tst_vpn_controller_block.moc"
