/*
 * Runs the VPN controller against a fixture of fakes and checks how it keeps step with what
 * happens outside it: network loss and return, an engine that stops or is found running, sign-ins
 * during a session, plan changes and disposal. Each test brings the controller into a state,
 * triggers one event through a fake, moves the fake clock and then compares status texts, captured
 * log lines, pending timers and the requests the backend received. Time passes only where a test
 * advances the clock, while asynchronous work runs in the Qt event loop. So a test first waits
 * until the controller has set its timer and only then advances; the other way round the step
 * would be lost.
 */
#include "support/controller_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Fixture = ControllerFixture;

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. The helpers above the slots section are ordinary members, so they are not
// run as tests. They rely on f, which exists only between init() and cleanup().
class VpnControllerSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Started and connected on a paid plan, listening to the network.
    bool startAndConnect() {
        // init() has to finish first: it starts the connectivity listener and loads the plan and
        // the server choice that the connect then uses.
        run(f->controller.init());
        return f->connectNow();
    }
    // Returns whether the controller took note of the loss, so callers wrap it in QVERIFY. It
    // expects a connected controller.
    bool loseTheNetwork() {
        f->connectivity.reportOffline();
        return f->controller.networkLost();
    }
    // Counts whole log lines equal to this text, so it gives the attempts that really began, not
    // those merely scheduled. Clearing the captured log would reset it.
    int attempts() const { return f->logger.captured().count("AUTO RECONNECT START"); }
    // Runs the pending attempt, which fails before its tunnel is up.
    bool runFailingAttempt() {
        // The prefix ends in a colon and a space, so the error text after it may vary between
        // failures.
        const auto failures = [&] { return f->logger.capturedStartingWith("AUTO RECONNECT ERROR: ").size(); };
        // Taken before the clock moves, since the attempt may fail during the advance itself. The
        // wait then asks for exactly one more failure; a second one in the same run would let it
        // time out.
        const qsizetype before = failures();
        // Needs a pending timer, as the optional is dereferenced unchecked, and the attempt's
        // timer has to be the nearest one.
        f->clock.advance(*f->clock.nextDelay());
        return QTest::qWaitFor([&] { return failures() == before + 1; });
    }

private slots:
    // Qt Test calls this before every test and every data row, so stored preferences, scripts,
    // logs and clock time never carry over from one row to the next.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void initTakesTheStoredSwitchesAndStartsListening_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("nothing stored") << false;
        QTest::newRow("stored values") << true;
    }
    // Covers both the defaults of an empty store and the reading of stored values, then the side
    // effects of init(): one engine initialization, one listener start and one state check.
    void initTakesTheStoredSwitchesAndStartsListening() {
        QFETCH(bool, stored);
        // Each stored value is the opposite of its default, so a switch that was not read would
        // show. Example: auto_reconnect_eligible is false with nothing stored and true here.
        if (stored) {
            f->preferences.setBool("always_auto_reconnect_enabled", false);
            f->preferences.setBool("manual_disconnect", false);
            f->preferences.setBool("auto_reconnect_eligible", true);
            f->preferences.setBool("reward_reconnect_required", true);
        }
        run(f->controller.init());
        QCOMPARE(f->controller.alwaysAutoReconnectEnabled(), !stored);
        QCOMPARE(f->controller.manualDisconnect(), !stored);
        QCOMPARE(f->controller.autoReconnectEligible(), stored);
        QCOMPARE(f->controller.rewardReconnectRequired(), stored);
        QCOMPARE(f->controller.selectedServerId(), qint64(7)); // the catalogue's best
        QVERIFY(f->controller.hasPremiumPlan());
        QCOMPARE(f->engine.initializations(), 1);
        QCOMPARE(f->connectivity.starts(), 1);
        QVERIFY(f->logged("VPN STATE SYNC: nativeRunning=false appConnected=false"));
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Ready"));
    }

    // Follows a whole recovery: the loss changes only the status, the return schedules an attempt
    // with no delay, and the attempt closes the old connection before it opens a new one.
    void networkLossThenReturnReconnectsAtOnce() {
        QVERIFY(startAndConnect());
        QVERIFY(loseTheNetwork());
        QCOMPARE(f->controller.statusMessage(),
                 QStringLiteral("Internet connection lost. Waiting to reconnect..."));
        QVERIFY(f->controller.isConnected()); // the tunnel is left running meanwhile
        QCOMPARE(f->engine.stops(), 0);
        QVERIFY(f->logged("AUTO RECONNECT: connectivity changed hasNetwork=false"));

        // One real transport in the list is enough to count as a network, even beside "none".
        f->connectivity.report({"none", "ethernet"});
        QVERIFY(f->logged("AUTO RECONNECT: connectivity changed hasNetwork=true"));
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Internet restored. Reconnecting..."));
        QVERIFY(f->controller.autoReconnectPending());
        // Even a delay of zero goes through a timer, so the attempt does not start inside the
        // connectivity callback but with the advance(0ms) below.
        QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(0ms));

        f->clock.advance(0ms);
        // The attempt reaches its settle wait asynchronously. Advancing before that timer exists
        // would leave the attempt waiting for good.
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QTRY_COMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        // The argument is the number of timers expected to remain: here the one of the new
        // connection, with none left over from the reconnect.
        QVERIFY(f->settle(1));
        QVERIFY(f->controller.isConnected());
        QVERIFY(!f->controller.networkLost());
        QVERIFY(!f->controller.autoReconnectPending());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        QCOMPARE(f->endReasons(), QStringList{"network_change"});
        // Two sessions and two engine starts, but one stop: the first connection was closed once
        // and its replacement is still up.
        QCOMPARE(f->sessionStarts(), 2);
        QCOMPARE(f->engine.stops(), 1);
        QCOMPARE(f->engine.starts().size(), 2);
        QCOMPARE(f->engine.starts().last().host, QStringLiteral("s7.example.net"));
        QCOMPARE(attempts(), 1);
        // Cuts off the statuses of the first connect and of the loss, so the comparison begins at
        // the return of the network. "Disconnected" follows at once because the attempt first
        // closes the old tunnel.
        const QStringList tail = f->statuses.mid(f->statuses.indexOf("Internet restored. Reconnecting..."));
        QCOMPARE(tail,
                 QStringList({"Internet restored. Reconnecting...", "Disconnected", "Preparing connection...",
                              "Trying SG 1 Main", "Connected via SG 1 Main", "Connected via Main"}));
    }

    // The user disconnects while the attempt still closes the old connection (its session's end is
    // slow): the attempt ends there, and nothing connects behind the user's back.
    void disconnectWhileTheAttemptClosesTheOldConnection() {
        QVERIFY(startAndConnect());
        QVERIFY(loseTheNetwork());
        // Queued after the connect, so it answers the end request sent by the attempt and suspends
        // the attempt there.
        f->backend.enqueue("POST", "/sessions/end",
                           FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        f->connectivity.reportOnline();
        f->clock.advance(0ms);
        // Makes sure that the attempt is really in the middle of closing; a disconnect before this
        // point would merely cancel a waiting attempt.
        QTRY_COMPARE(f->backend.heldCount(), 1);
        QVERIFY(f->disconnectNow());
        // Lets the suspended attempt go on after the disconnect. It now has to notice that it was
        // overtaken, or it would start the engine a second time.
        f->backend.releaseHeld();
        QVERIFY(f->settle(0));
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        // Both counts stay at the first connection's one, which shows that the attempt went no
        // further than the closing.
        QCOMPARE(f->engine.starts().size(), 1);
        QCOMPARE(f->sessionStarts(), 1);
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
    }

    // Walks through the whole series of delays with an engine that fails each time, up to the
    // point where the controller gives up and leaves no timer behind.
    void attemptsBackOffThenStopAfterFive() {
        QVERIFY(startAndConnect());
        // Set after the first connect, which would otherwise use up one of the failures. Five
        // entries match the five attempts.
        f->engine.script({false, false, false, false, false});
        QVERIFY(loseTheNetwork());
        f->connectivity.reportOnline();

        // Indexed by attempt, starting at zero: the first runs at once, the second after 10 s, the
        // third after 30 s, and the last two after 60 s each.
        const QList<milliseconds> delays = {0s, 10s, 30s, 60s, 60s};
        for (int attempt = 0; attempt < 5; ++attempt) {
            QVERIFY(f->settle(attempt == 0 ? 2 : 1)); // at first the old connection's timer runs too
            QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(delays[attempt]));
            // The controller counts an attempt when it schedules it, whereas attempts() counts it
            // when it starts. With attempt = 1 the controller already says 2 while the log still
            // holds one start.
            QCOMPARE(f->controller.autoReconnectAttempts(), attempt + 1);
            if (attempt > 0)
                QCOMPARE(f->controller.statusMessage(),
                         QStringLiteral("Internet restored. Reconnecting in %1s...")
                             .arg(delays[attempt].count() / 1000));
            // Nothing happens a moment before the delay is over.
            if (delays[attempt] > 0s) {
                // Stops 1 ms short, for example at 9999 ms of 10 s, to prove that the attempt does
                // not come early. runFailingAttempt() then moves the clock on to the end of the
                // delay.
                f->clock.advance(delays[attempt] - 1ms);
                QCOMPARE(attempts(), attempt);
            }
            QVERIFY(runFailingAttempt());
            QVERIFY(f->logged("AUTO RECONNECT ERROR: SG 1 Main: sing-box exited immediately. Run the app as "
                              "Administrator."));
        }
        QVERIFY(f->settle(0));
        QCOMPARE(f->logger.captured().last(), QStringLiteral("AUTO RECONNECT: max attempts reached"));
        // One start for the original connection plus the five failed attempts.
        QCOMPARE(f->engine.starts().size(), 6);
        QCOMPARE(f->endReasons(), QStringList{"network_change"}); // only the first attempt had a connection

        // A further event only logs.
        f->connectivity.reportOnline();
        QCOMPARE(f->logger.captured().last(), QStringLiteral("AUTO RECONNECT: max attempts reached"));
        QCOMPARE(f->clock.pendingTimers(), 0);
        QCOMPARE(attempts(), 5);
    }

    void noAutomaticReconnect_data() {
        QTest::addColumn<QString>("because");
        QTest::newRow("manual disconnect") << "manual disconnect";
        QTest::newRow("switch off") << "switch off";
        QTest::newRow("unpaid plan") << "unpaid plan";
    }
    // Each row takes away one condition for reconnecting, then lets the network go and come back.
    // No attempt may be scheduled or run, and the engine keeps its single start.
    void noAutomaticReconnect() {
        QFETCH(QString, because);
        QVERIFY(startAndConnect());
        if (because == "manual disconnect")
            QVERIFY(f->disconnectNow());
        // The switch is also written to the preferences, so a later init() would read it back as
        // off.
        if (because == "switch off") {
            f->controller.setAlwaysAutoReconnectEnabled(false);
            QCOMPARE(f->preferences.getBool("always_auto_reconnect_enabled"), std::optional<bool>(false));
        }
        if (because == "unpaid plan") {
            // The new plan has to be served before the refresh asks for it. Losing the paid plan
            // also withdraws the eligibility, and the stored copy with it.
            f->servePlan(Fixture::plan("free"));
            run(f->controller.refreshPlanState());
            QVERIFY(!f->controller.hasPremiumPlan());
            QVERIFY(!f->controller.autoReconnectEligible());
            QCOMPARE(f->preferences.getBool("auto_reconnect_eligible"), std::optional<bool>(false));
        }
        // Kept to show that, without a manual disconnect or a lost plan being undone, the network
        // loss does not even change the status text.
        const QString before = f->controller.statusMessage();
        f->connectivity.reportOffline();
        if (because != "switch off") // the switch only governs the reconnect, not the loss
            QCOMPARE(f->controller.statusMessage(), before);
        f->connectivity.reportOnline();
        QVERIFY(!f->controller.autoReconnectPending());
        // Twice the longest reconnect delay of 60 s, so an attempt scheduled by mistake would have
        // run by now.
        f->clock.advance(120s);
        // If the row leaves the connection up, its own timer is the one that remains; after a
        // disconnect there is none.
        QVERIFY(f->settle(f->controller.isConnected() ? 1 : 0));
        QCOMPARE(attempts(), 0);
        QCOMPARE(f->engine.starts().size(), 1);
    }

    // Turning the switch off drops the waiting attempt at once, and turning it on again does not
    // bring that attempt back or reset the count.
    void switchingOffCancelsThePendingAttempt() {
        QVERIFY(startAndConnect());
        f->engine.script({false});
        QVERIFY(loseTheNetwork());
        f->connectivity.reportOnline();
        QVERIFY(runFailingAttempt());
        // The failed attempt already closed the old connection, so the one timer left is that of
        // the next attempt.
        QVERIFY(f->settle(1));
        QVERIFY(f->controller.autoReconnectPending()); // the next one, 10 s later

        f->controller.setAlwaysAutoReconnectEnabled(false);
        QVERIFY(!f->controller.autoReconnectPending());
        QCOMPARE(f->clock.pendingTimers(), 0);
        f->clock.advance(120s);
        QCOMPARE(attempts(), 1);

        // On again: nothing until the network says something.
        f->controller.setAlwaysAutoReconnectEnabled(true);
        QCOMPARE(f->clock.pendingTimers(), 0);
        f->connectivity.reportOnline();
        // The cancelled attempt still counts: the first used the 0 s delay, the second had taken
        // the 10 s one when it was dropped, so this is the third with 30 s.
        QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(30s)); // the third delay
    }

    // A limit ends the connection while an attempt waits: the attempt is dropped, and the next
    // network event may schedule another.
    void disconnectWhileAnAttemptWaitsLeavesReconnectPossible() {
        QVERIFY(startAndConnect());
        QVERIFY(loseTheNetwork());
        f->connectivity.reportOnline();
        QVERIFY(f->controller.autoReconnectPending());

        // With false the end does not count as the user's own choice, which is why a later network
        // event may still reconnect. A manual disconnect would rule that out.
        QVERIFY(f->disconnectNow(false, QStringLiteral("data_limit_reached")));
        QVERIFY(!f->controller.autoReconnectPending());
        QCOMPARE(f->clock.pendingTimers(), 0);
        QCOMPARE(attempts(), 0);

        // No new loss is reported in between; a further event saying that there is a network is
        // enough.
        f->connectivity.reportOnline();
        QVERIFY(f->controller.autoReconnectPending());
        // The dropped attempt never ran, yet it used up the first delay of 0 s, so the next one
        // waits 10 s.
        QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(10s));
    }

    // The engine is gone without having announced it, and the state check finds out. The
    // controller clears what it shows and forgets the session, but does not schedule a reconnect
    // by itself.
    void tunnelFoundGone() {
        QVERIFY(startAndConnect());
        const std::optional<qint64> startedAt = f->preferences.getInt("connect_started_at");
        // Changes only what the engine answers when asked. Unlike exitByItself(), the controller
        // does not learn of it until the state check runs.
        f->engine.setRunning(false);
        run(f->controller.syncNativeVpnState());
        QVERIFY(f->logged("VPN STATE SYNC: nativeRunning=false appConnected=true"));
        QVERIFY(!f->controller.isConnected());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        QCOMPARE(f->controller.connectedEndpointName(), QString());
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("-- KB/s"));
        QVERIFY(!f->controller.activeSessionId());
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 0); // forgotten, not ended
        QVERIFY(!f->preferences.contains("active_session_id"));
        // The stored start time survives, while the stored session id is removed.
        QCOMPARE(f->preferences.getInt("connect_started_at"), startedAt);
        // Losing the tunnel is not the user's doing, so a later network event can still lead to a
        // reconnect.
        QVERIFY(!f->controller.manualDisconnect());
        QVERIFY(f->controller.autoReconnectEligible());
        QCOMPARE(f->clock.pendingTimers(), 0);
        QCOMPARE(f->engine.stops(), 0);

        // In step again: nothing changes and nobody is told.
        const int told = f->statuses.size();
        run(f->controller.syncNativeVpnState());
        QCOMPARE(f->statuses.size(), told);
    }

    // sing-box ends by itself (a crash, a kill) while connected: noticed at once, without waiting
    // for the next state check, told in plain words, and reconnected like after a network loss.
    void engineStoppingByItselfIsNoticedAtOnce_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("auto-reconnect on, connection eligible") << true;
        QTest::newRow("auto-reconnect off") << false;
    }
    // Both rows lose the connection in the same way. They part at the status text: with the switch
    // off it stands alone and nothing follows, otherwise it is extended by the progress of the
    // reconnect.
    void engineStoppingByItselfIsNoticedAtOnce() {
        QFETCH(bool, reconnect);
        QVERIFY(startAndConnect());
        if (!reconnect)
            f->controller.setAlwaysAutoReconnectEnabled(false);
        f->engine.script({false}); // the first attempt fails, the second comes 10 s later
        const QString stopped = QStringLiteral(
            "The VPN engine stopped unexpectedly (exit code 137). Your traffic is no longer protected "
            "by the VPN.");

        f->engine.exitByItself(137);
        // Checked without waiting, because the exit is handled within the call that reports it.
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.activeSessionId()); // forgotten, as when the state check finds it gone
        QCOMPARE(f->controller.connectedEndpointName(), QString());
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("-- KB/s"));
        QVERIFY(f->logged("VPN STATE SYNC: sing-box exited by itself code=137 appConnected=true"));
        if (!reconnect) {
            QCOMPARE(f->controller.statusMessage(), stopped);
            QCOMPARE(f->clock.pendingTimers(), 0);
            f->clock.advance(120s);
            QCOMPARE(attempts(), 0);
            QCOMPARE(f->engine.starts().size(), 1);
            return;
        }
        // The reason for the loss stays in front of the progress text, also through the later
        // delay, in the place where a network loss has "Internet restored."
        QCOMPARE(f->controller.statusMessage(), stopped + QStringLiteral(" Reconnecting..."));
        QVERIFY(f->controller.autoReconnectPending());
        QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(0ms));
        QVERIFY(runFailingAttempt());
        QVERIFY(f->settle(1));
        QCOMPARE(f->clock.nextDelay(), std::optional<milliseconds>(10s));
        QCOMPARE(f->controller.statusMessage(), stopped + QStringLiteral(" Reconnecting in 10s..."));
        f->clock.advance(10s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QTRY_COMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(attempts(), 2);
        // The original start, the failed attempt and the successful one. The failed attempt opened
        // no session, so there are only two session starts.
        QCOMPARE(f->engine.starts().size(), 3);
        QCOMPARE(f->sessionStarts(), 2);
        // Here the attempt has no old connection to close, so no end is sent, unlike after a
        // network loss.
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 0);
    }

    void tunnelFoundRunning_data() {
        QTest::addColumn<bool>("storedSession");
        QTest::addColumn<bool>("catalogueDown");
        QTest::newRow("stored session") << true << false;
        QTest::newRow("no stored session") << false << false;
        QTest::newRow("catalogue down") << true << true;
    }
    // The engine already runs while the controller believes it is disconnected. The state check
    // adopts the tunnel from the stored server, start time and session, without starting the
    // engine or opening a session.
    void tunnelFoundRunning() {
        QFETCH(bool, storedSession);
        QFETCH(bool, catalogueDown);
        f->preferences.setInt("last_connected_server_id", 7);
        // Two minutes ago on the fake clock, in milliseconds. One tick later the connection must
        // show 121 seconds.
        f->preferences.setInt("connect_started_at", f->clock.nowMs() - 120'000);
        if (storedSession) {
            f->preferences.setInt("active_session_id", 55);
            f->preferences.setInt("active_session_server_id", 7);
        }
        // Without the catalogue the server and endpoint names cannot be looked up, so the expected
        // texts below fall back to a country name and to protocol and port.
        if (catalogueDown)
            f->backend.on("GET", "/app/servers", FakeResponse::json({{"success", false}}, 503));
        f->engine.setRunning(true);

        run(f->controller.syncNativeVpnState());
        QVERIFY(f->controller.isConnected());
        QVERIFY(!f->controller.manualDisconnect());
        QCOMPARE(f->preferences.getBool("manual_disconnect"), std::nullopt); // not stored
        QCOMPARE(f->controller.connectedProtocol(), QStringLiteral("vless"));
        QCOMPARE(f->controller.connectedPort(), 443);
        if (catalogueDown) {
            QVERIFY(f->logged("VPN STATE SYNC: restore last server failed: Failed to load servers"));
            QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Singapore (restored)"));
            QCOMPARE(f->controller.connectedEndpointName(), QStringLiteral("vless:443"));
        } else {
            QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via SG 1 (restored)"));
            QCOMPARE(f->controller.connectedEndpointName(), QStringLiteral("Main"));
        }
        QCOMPARE(f->controller.activeSessionId(), storedSession ? std::optional<qint64>(55) : std::nullopt);
        QCOMPARE(f->controller.sessionLimitSeconds(), qint64(3600)); // kept, not taken from a plan

        // The timer runs on, from the stored start, and reports to the stored session.
        f->traffic.setCounters(1000 + 3000, 500 + 1000);
        // Usage is counted from the baseline of 1000 received and 500 sent: 4000 - 1000 = 3000 and
        // 1500 - 500 = 1000, together 4000. Nothing was reported before, so the delta is the full
        // 4000.
        QVERIFY(f->tick(1));
        QCOMPARE(f->controller.connectedSeconds(), qint64(121));
        const QList<Json> reports = f->usageReports();
        // A restored tunnel without a stored session has nothing to report to, and none is opened
        // for it.
        QCOMPARE(reports.size(), storedSession ? 1 : 0);
        if (storedSession)
            QCOMPARE(dumpJson(reports.first()),
                     QStringLiteral("{\"session_id\":55,\"server_id\":7,\"bytes_rx\":3000,"
                                    "\"bytes_tx\":1000,\"total_bytes\":4000,\"delta_bytes\":"
                                    "4000,\"duration_seconds\":121}"));
        QCOMPARE(f->sessionStarts(), 0);
    }

    // A new identity replaces the session but not the tunnel: last report and end for the old
    // session, then a start with the new token.
    void signInWhileConnectedRebindsTheSession() {
        QVERIFY(startAndConnect());
        f->traffic.setCounters(1000 + 700, 500);
        // Five seconds are too few for a regular report, so the one report found below has to come
        // from the re-binding.
        QVERIFY(f->tick(5));

        f->signInAsUser();
        QTRY_VERIFY(f->logged("SESSION AUTH SYNC: rebound to current auth"));
        // Waited for after the log line, since the flag is also false before the re-binding
        // begins.
        QTRY_VERIFY(!f->controller.authSyncInProgress());
        QVERIFY(f->logged("SESSION AUTH SYNC: auth changed while VPN connected"));
        QVERIFY(f->statuses.contains("Updating account session..."));
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->engine.stops(), 0); // the tunnel is not touched

        // The old session got its last report and its end; the new one names the signed-in user.
        QCOMPARE(f->usageReports().size(), 1);
        QCOMPARE(jsonText(f->usageReports().first()["delta_bytes"]), QStringLiteral("700"));
        QCOMPARE(f->endReasons(), QStringList{"auth_changed"});
        QCOMPARE(f->sessionStarts(), 2);
        QCOMPARE(jsonText(f->bodies("/sessions/start").last()["token"]), QStringLiteral("user-token-0042"));
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));
        QCOMPARE(f->controller.dataLimitBytes(), qint64(0));
        QCOMPARE(f->controller.sessionLimitSeconds(), qint64(3600));
    }

    // The re-bound session's baseline reading is slow, and a usage report comes meanwhile and takes
    // the baseline itself: it stands, and the next report carries on from what was accepted.
    void aReportDuringTheNewSessionsBaselineReadingKeepsItsBaseline() {
        QVERIFY(startAndConnect());
        QVERIFY(f->tick(35)); // a report at 30 s
        // Holding the answer gives the test time to slow down the counters before the new session
        // takes its baseline.
        f->backend.enqueue("POST", "/sessions/start",
                           FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}, {"session_id", 77}})));
        f->signInAsUser();
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->traffic.setDelay(3s); // the new session's baseline
        f->backend.releaseHeld();
        QTRY_VERIFY(f->logged("SESSION START: session_id=77 server=7"));
        // Set back only after the session's start is logged, so that the baseline reading is the
        // slow one and the reports overtake it.
        f->traffic.setDelay(0ms); // the reports' readings
        // Four steps of one second carry the clock past the 3 s reading. The counters grow by 100
        // with each step, so a baseline replaced late would shift the totals.
        for (int second = 0; second < 4; ++second) {
            f->traffic.setCounters(2000 + 100 * second, 600);
            f->clock.advance(1s);
            QVERIFY(QTest::qWaitFor([&] {
                // Queued calls have to be delivered here, and each second's requests must be
                // finished before the next step changes the counters.
                deliverQueuedCalls();
                return f->api.requestsInFlight() == 0;
            }));
        }
        QTRY_VERIFY(f->logged("SESSION AUTH SYNC: rebound to current auth"));
        QVERIFY(f->tick(35));
        qint64 accepted = 0;
        int reports = 0;
        for (const Json& report : f->usageReports()) {
            // Reports of the session before the sign-in follow their own totals and would upset
            // the sum.
            if (report["session_id"].get<qint64>() != 77)
                continue;
            ++reports;
            const qint64 total = report["total_bytes"].get<qint64>();
            // Each delta has to be the growth since the last accepted total: totals of 100 and
            // then 300 need deltas of 100 and 200. A baseline moved in between would break this
            // chain.
            QCOMPARE(report["delta_bytes"].get<qint64>(), total - accepted);
            accepted = total;
        }
        // With a single report the loop would never compare one total with an earlier one.
        QVERIFY(reports >= 2);
    }

    // A sign-in while the connect still waits to open its session: that session opens, then is
    // re-bound (ended and opened again for the new identity), so none is left open beside another.
    void signInWhileTheSessionOpensRebindsOnceItIsOpen() {
        run(f->controller.init());
        // Started without waiting for its end, so that the sign-in can fall into the settle wait,
        // before the session is requested.
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->signInAsUser();
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QTRY_VERIFY(f->logged("SESSION AUTH SYNC: rebound to current auth"));
        QTRY_VERIFY(!f->controller.authSyncInProgress());

        QVERIFY(f->logged("SESSION AUTH SYNC: the sign-in changed while the session opened"));
        // One start for the connect and one for the re-binding, with a single end between them.
        QCOMPARE(f->sessionStarts(), 2);
        QCOMPARE(f->endReasons(), QStringList{"auth_changed"});
        QCOMPARE(jsonText(f->bodies("/sessions/start").last()["token"]), QStringLiteral("user-token-0042"));
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));
        QVERIFY(f->controller.isConnected());
    }

    // While a re-binding ends the old session (three tries can take long), the regular reports of
    // that session stop: the backend may have ended it already.
    void noRegularReportWhileTheSessionEnds() {
        QVERIFY(startAndConnect());
        f->backend.on("POST", "/sessions/end", FakeResponse::silent()); // each try waits for its time-out
        f->traffic.setCounters(1000 + 700, 500);
        f->signInAsUser();
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        const qsizetype reports = f->usageReports().size();
        QCOMPARE(reports, 1); // the last report, before the end

        // Gives a regular report something new to send, so its absence below means that it was
        // held back and not that there was nothing to say.
        f->traffic.setCounters(9000, 900);
        // Moves in steps of one second, so that each time-out can run out and the next try can set
        // its own timer.
        QVERIFY(f->clock.advanceUntil([&] { return !f->controller.authSyncInProgress(); }, 1s));
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 3);
        QCOMPARE(f->usageReports().size(), reports);
    }

    // A sign-in while a disconnect still ends the old session, under a newer connection for which
    // the service opened none: that session's last report and end are the disconnect's, sent
    // already; the re-binding sends nothing more for it and only opens a session for the new one.
    void signInWhileADisconnectEndsTheSessionLeavesItToTheDisconnect() {
        QVERIFY(startAndConnect());
        f->traffic.setCounters(1000 + 700, 500);
        // Answers every end request this way until released, so the disconnect stays open during
        // all that follows.
        f->backend.on("POST", "/sessions/end",
                      FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        auto disconnecting = start(f->controller.disconnect(true));
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        const qsizetype reports = f->usageReports().size();
        QCOMPARE(reports, 1); // the disconnect's last report, before its end

        // The newer connection comes up although its session is refused, which leaves the held
        // session as the only one that could be ended by mistake.
        f->backend.on("POST", "/sessions/start", FakeResponse::json({{"success", false}}, 500));
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(VpnController::kSettleWait, 1)); // beside the held end's time-out
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected()); // up, without a session
        QCOMPARE(f->sessionStarts(), 2);
        f->backend.on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 77}}));
        f->traffic.setCounters(9000, 900);
        f->signInAsUser();
        // Has to come first: before the re-binding starts its flag is false as well, and the next
        // wait would pass too early.
        QTRY_VERIFY(f->logged("SESSION AUTH SYNC: auth changed while VPN connected"));
        // Also stops as soon as a surplus report appears, so the comparison below names the error
        // instead of a time-out.
        QTRY_VERIFY(!f->controller.authSyncInProgress() || f->usageReports().size() > reports);
        QCOMPARE(f->usageReports().size(), reports); // none after the session's end
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 1);
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(77)); // the new connection's

        f->backend.releaseHeld();
        QVERIFY(disconnecting->wait());
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QCOMPARE(f->usageReports().size(), reports);
    }

    // The same, while the disconnect's last report still reads the counters: the re-binding leaves
    // that session's books to the disconnect, which reports what was counted before its end.
    void signInWhileADisconnectReadsItsLastReportKeepsThatReport() {
        QVERIFY(startAndConnect());
        // Remembered now, because the controller gives up this id and later holds that of the new
        // connection.
        const qint64 session = *f->controller.activeSessionId();
        f->traffic.setCounters(1000 + 700, 500);
        f->traffic.hold(true);
        auto disconnecting = start(f->controller.disconnect(true));
        QTRY_COMPARE(f->traffic.inFlight(), 1);
        // Only later readings pass freely again. The disconnect's reading stays held until
        // releaseWaiting(), so the newer connection can take its own readings meanwhile.
        f->traffic.hold(false);

        f->backend.on("POST", "/sessions/start", FakeResponse::json({{"success", false}}, 500));
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected()); // up, without a session
        f->backend.on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 77}}));
        f->signInAsUser();
        QTRY_VERIFY(f->logged("SESSION AUTH SYNC: rebound to current auth"));

        // Released after the re-binding is complete, so the old session's report is made while
        // another session is already active.
        f->traffic.releaseWaiting();
        QVERIFY(disconnecting->wait());
        QVERIFY(f->logged("VPN DISCONNECT: the tunnel was replaced by a newer connection meanwhile; it stays up"));
        QList<Json> lastReports;
        for (const Json& report : f->usageReports())
            if (report["session_id"].get<qint64>() == session)
                lastReports.append(report);
        QCOMPARE(lastReports.size(), 1);
        // Only the growth up to the disconnect counts: 1700 - 1000 received and 500 - 500 sent
        // give 700.
        QCOMPARE(lastReports.first()["total_bytes"].get<qint64>(), qint64(700));
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(77)); // the new connection's
    }

    void signInWhileIdleOnlyChecksTheEngine() {
        run(f->controller.init());
        // init() logs the same state line that is awaited below; without clearing it the wait
        // would be met before the sign-in had any effect.
        f->logger.clearCaptured();
        f->signInAsUser();
        QTRY_VERIFY(f->logged("VPN STATE SYNC: nativeRunning=false appConnected=false"));
        QTRY_VERIFY(!f->controller.authSyncInProgress());
        QVERIFY(!f->logged("SESSION AUTH SYNC: auth changed while VPN connected"));
        QCOMPARE(f->sessionStarts(), 0);
    }

    // After dispose() the controller may still be called and its sources may still report, but it
    // sets no timers, takes in no events and emits no changed signal.
    void disposeStopsTimersListenersAndNotifications() {
        QVERIFY(startAndConnect());
        QSignalSpy changed(&f->controller, &VpnController::changed);
        f->controller.dispose();
        QCOMPARE(f->clock.pendingTimers(), 0);
        f->connectivity.reportOffline();
        QVERIFY(!f->controller.networkLost());
        f->signInAsUser();
        // Delivers calls that the sign-in may have queued, so the missing log line is not just a
        // matter of too little time.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!f->logged("SESSION AUTH SYNC: auth changed while VPN connected"));
        f->controller.setAlwaysAutoReconnectEnabled(false);
        QCOMPARE(changed.count(), 0);
    }

    // Three refreshes in a row: an unchanged plan is silent, a failed request keeps the last known
    // plan and eligibility, and an unpaid plan withdraws both.
    void planRefresh() {
        QVERIFY(startAndConnect());
        QSignalSpy changed(&f->controller, &VpnController::changed);
        run(f->controller.refreshPlanState());
        QCOMPARE(changed.count(), 0); // nothing shown changed

        f->backend.on("GET", "/user/plan-status", FakeResponse::json({{"success", false}}, 500));
        run(f->controller.refreshPlanState());
        QVERIFY(f->logged("AUTO RECONNECT: plan refresh failed: Failed to load plan status"));
        QVERIFY(f->controller.hasPremiumPlan());
        QVERIFY(f->controller.autoReconnectEligible());

        f->servePlan(Fixture::plan("guest"));
        run(f->controller.refreshPlanState());
        QVERIFY(!f->controller.hasPremiumPlan());
        QVERIFY(!f->controller.autoReconnectEligible());
        // Counted since the connect, so the failed refresh sent no signal either, and the loss of
        // plan and eligibility together sent one.
        QCOMPARE(changed.count(), 1);
    }
};

// Runs without a GUI but with an event loop, which the QTRY waits need. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(VpnControllerSyncTest)
#include "tst_vpn_controller_sync.moc"
