#include "support/controller_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Fixture = ControllerFixture;
constexpr qint64 kMiB = 1'048'576;

// The counters the fixture starts with; connect takes them as the session's baseline.
constexpr qint64 kBaseRx = 1000;
constexpr qint64 kBaseTx = 500;

QString body(const Json& json) {
    return dumpJson(json);
}

QString usage(qint64 rx, qint64 tx, qint64 delta, qint64 duration, qint64 session = 41) {
    return QStringLiteral(
               "{\"session_id\":%1,\"server_id\":7,\"bytes_rx\":%2,\"bytes_tx\":%3,\"total_bytes\":%4,"
               "\"delta_bytes\":%5,\"duration_seconds\":%6}")
        .arg(session)
        .arg(rx)
        .arg(tx)
        .arg(rx + tx)
        .arg(delta)
        .arg(duration);
}

} // namespace

class VpnControllerSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Traffic of the session so far, on top of the baseline.
    void sessionTraffic(qint64 rx, qint64 tx) { f->traffic.setCounters(kBaseRx + rx, kBaseTx + tx); }
    QStringList usageBodies() const {
        QStringList out;
        for (const Json& json : f->usageReports())
            out.append(body(json));
        return out;
    }
    // "total/delta" of every report, in order.
    QStringList reportTotals() const {
        QStringList out;
        for (const Json& report : f->usageReports())
            out.append(jsonText(report["total_bytes"]) + "/" + jsonText(report["delta_bytes"]));
        return out;
    }
    // Runs the ticks up to the report due at 30 s, whose reading of the counters is then held.
    bool reportOfTick30ReadsHeld() {
        if (!f->tick(29))
            return false;
        f->traffic.hold(true);
        const int readings = f->traffic.calls();
        f->clock.advance(1s); // tick 30: its speed reading waits
        if (!QTest::qWaitFor([&] { return f->traffic.calls() == readings + 1; }))
            return false;
        f->traffic.releaseWaiting();
        // The report's own reading waits now.
        return QTest::qWaitFor([&] { return f->traffic.calls() == readings + 2; });
    }
    // Every report sent so far has been answered and handled.
    bool reportsSettled() const {
        return QTest::qWaitFor([this] {
            return f->logger.capturedStartingWith("SESSION HEARTBEAT: accepted ").size() +
                       f->logger.capturedStartingWith("SESSION HEARTBEAT: rejected ").size() ==
                   f->logger.capturedStartingWith("SESSION HEARTBEAT: sending ").size();
        });
    }

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void reportsEveryThirtySecondsWhenThereIsNewTraffic() {
        QVERIFY(f->connectNow());
        const int planFetches = f->backend.count("GET", "/user/plan-status");

        sessionTraffic(3000, 1000);
        QVERIFY(f->tick(29));
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 0);
        QVERIFY(f->tick(1));
        QCOMPARE(usageBodies(), QStringList{usage(3000, 1000, 4000, 30)});
        QVERIFY(f->logged("SESSION HEARTBEAT: counters session_id=41 source=device rx=4000 tx=1500 uid_rx=-1 "
                          "uid_tx=-1 baseline_rx=1000 baseline_tx=500 baseline_uid_rx=-1 baseline_uid_tx=-1 "
                          "total_bytes=4000 delta_bytes=4000"));
        QVERIFY(f->logged(
            "SESSION HEARTBEAT: sending session_id=41 server_id=7 delta_bytes=4000 total_bytes=4000 "
            "duration=30"));
        QVERIFY(f->logged("SESSION HEARTBEAT: accepted session_id=41 sent_total_bytes=4000"));
        // An accepted report empties the plan cache, so the next plan read shows the new usage.
        run(f->plans.getPlanStatus(false));
        QCOMPARE(f->backend.count("GET", "/user/plan-status"), planFetches + 1);

        // No new traffic: the counters are looked at every 30 seconds, and nothing is sent.
        f->logger.clearCaptured();
        QVERIFY(f->tick(60));
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 1);
        QCOMPARE(f->logger.capturedStartingWith("SESSION HEARTBEAT: counters ").size(), 2);

        // New traffic waits for the next 30-second mark (90 s was the last look) and carries only what is
        // new.
        sessionTraffic(3500, 1100);
        QVERIFY(f->tick(29));
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 1);
        QVERIFY(f->tick(1));
        QCOMPARE(usageBodies().value(1), usage(3500, 1100, 600, 120));
        QCOMPARE(f->controller.connectedSeconds(), qint64(120));
    }

    // The next report is due 30 s of connected time after the last one was accepted, not sent.
    void nextReportCountsFromTheAcceptance() {
        QVERIFY(f->connectNow());
        f->backend.on("POST", "/sessions/usage",
                      FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        sessionTraffic(3000, 1000);
        QVERIFY(f->tick(29));
        f->clock.advance(1s);
        QTRY_COMPARE(f->backend.heldCount(), 1);
        for (int i = 0; i < 10; ++i) // the answer comes at 40 s
            f->clock.advance(1s);
        f->backend.on("POST", "/sessions/usage", FakeResponse::json({{"success", true}}));
        f->backend.releaseHeld();
        QTRY_VERIFY(f->logged("SESSION HEARTBEAT: accepted session_id=41 sent_total_bytes=4000"));
        QVERIFY(f->settle(1));

        sessionTraffic(3500, 1000);
        QVERIFY(f->tick(29));
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 1);
        QVERIFY(f->tick(1));
        QCOMPARE(usageBodies(), QStringList({usage(3000, 1000, 4000, 30), usage(3500, 1000, 500, 70)}));
    }

    // While the backend rejects reports, they are tried again after 2, 4, 8 and 16 s, then every
    // 30 s; each try carries everything not yet accepted, and each still tests the data limit.
    void rejectedReportsAreTriedAgainWithGrowingPauses() {
        f->servePlan(Fixture::plan("pro", {{"data_remaining_mb", 1}}));
        QVERIFY(f->connectNow());
        const FakeResponse busy = FakeResponse::json({{"success", false}, {"message", "busy"}}, 503);
        f->backend.on("POST", "/sessions/usage", busy);
        f->backend.enqueue("POST", "/sessions/usage", FakeResponse::text("<html>gateway</html>", 502));
        sessionTraffic(3000, 1000);
        QVERIFY(f->tick(100));
        QVERIFY(f->logged("SESSION HEARTBEAT: rejected session_id=41 delta_bytes=4000 total_bytes=4000"));
        QVERIFY(f->logged("SESSION HEARTBEAT: next try in 2 s session_id=41"));
        sessionTraffic(3200, 1000);
        QVERIFY(f->tick(100));
        f->backend.on("POST", "/sessions/usage", FakeResponse::json({{"success", true}}));
        QVERIFY(f->tick(10));

        QList<qint64> durations;
        for (const Json& report : f->usageReports())
            durations.append(report["duration_seconds"].get<qint64>());
        QCOMPARE(durations, QList<qint64>({30, 32, 36, 44, 60, 90, 120, 150, 180, 210}));
        QCOMPARE(reportTotals(),
                 QStringList({"4000/4000", "4000/4000", "4000/4000", "4000/4000", "4000/4000", "4000/4000",
                              "4200/4200", "4200/4200", "4200/4200", "4200/4200"}));

        // Accepted at 210: the next report is due at 240. Rejected again, and the traffic reaches the
        // limit meanwhile: the next try, not a report for every tick, ends the connection.
        f->backend.on("POST", "/sessions/usage", busy);
        sessionTraffic(3500, 1000);
        QVERIFY(f->tick(30));
        QCOMPARE(reportTotals().last(), QStringLiteral("4500/300"));
        sessionTraffic(kMiB, 0);
        QVERIFY(f->tick(1));
        QVERIFY(f->controller.isConnected());
        QVERIFY(f->tick(1));
        QVERIFY(!f->controller.isConnected());
        QCOMPARE(f->endReasons(), QStringList{"data_limit_reached"});
        QCOMPARE(reportTotals().last(),
                 QStringLiteral("%1/%2").arg(kMiB).arg(kMiB - 4200)); // the final report
    }

    void timeLimitEndsTheConnectionAtExactlyTheLimit_data() {
        QTest::addColumn<QString>("planExtra");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("rewardFlag");
        QTest::newRow("plan's session limit") << R"({"session_limit_minutes":60})" << qint64(3600) << false;
        QTest::newRow("reward minutes")
            << R"({"reward_enabled":true,"reward_minutes":2})" << qint64(120) << true;
    }
    void timeLimitEndsTheConnectionAtExactlyTheLimit() {
        QFETCH(QString, planExtra);
        QFETCH(qint64, limit);
        QFETCH(bool, rewardFlag);
        f->servePlan(Fixture::plan("plus", parseJson(planExtra)));
        QVERIFY(f->connectNow());
        QCOMPARE(f->controller.sessionLimitSeconds(), limit);

        sessionTraffic(100, 50);
        QVERIFY(f->tick(int(limit) - 1));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->controller.connectedSeconds(), limit - 1);
        QCOMPARE(f->endReasons(), QStringList{});

        sessionTraffic(300, 50);
        QVERIFY(f->tick(1));
        QVERIFY(!f->controller.isConnected());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        QCOMPARE(f->endReasons(), QStringList{"session_limit_reached"});
        // The last report is forced and carries a duration of 0: the timer is already down.
        QCOMPARE(usageBodies().last(), usage(300, 50, 200, 0));
        QCOMPARE(f->controller.rewardReconnectRequired(), rewardFlag);
        QCOMPARE(f->preferences.getBool("reward_reconnect_required"),
                 rewardFlag ? std::optional<bool>(true) : std::nullopt);
        QVERIFY(!f->controller.manualDisconnect()); // a later network event may reconnect
        QCOMPARE(f->engine.stops(), 1);
        QCOMPARE(f->clock.pendingTimers(), 0);
    }

    void limitsFromThePlan_data() {
        QTest::addColumn<QString>("planExtra");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("no limits") << R"({"session_limit_minutes":null})" << qint64(0) << qint64(0);
        QTest::newRow("zero minutes") << R"({"session_limit_minutes":0})" << qint64(0) << qint64(0);
        QTest::newRow("reward without minutes takes the session limit")
            << R"({"reward_enabled":true,"reward_minutes":0,"session_limit_minutes":30})" << qint64(1800)
            << qint64(0);
        QTest::newRow("reward minutes only with reward on")
            << R"({"reward_enabled":false,"reward_minutes":5,"session_limit_minutes":30})" << qint64(1800)
            << qint64(0);
        QTest::newRow("remaining data")
            << R"({"data_remaining_mb":100,"data_limit_mb":500})" << qint64(3600) << 100 * kMiB;
        QTest::newRow("data limit when nothing remains stated")
            << R"({"data_limit_mb":500})" << qint64(3600) << 500 * kMiB;
        QTest::newRow("nothing remaining is no limit")
            << R"({"data_remaining_mb":0,"data_limit_mb":500})" << qint64(3600) << qint64(0);
        QTest::newRow("reward data")
            << R"({"reward_enabled":true,"reward_data_mb":10,"reward_minutes":15,"data_remaining_mb":100})"
            << qint64(900) << 10 * kMiB;
        QTest::newRow("reward without data takes the remaining data")
            << R"({"reward_enabled":true,"reward_data_mb":0,"data_remaining_mb":100,"data_limit_mb":500})"
            << qint64(3600) << 100 * kMiB;
    }
    void limitsFromThePlan() {
        QFETCH(QString, planExtra);
        QFETCH(qint64, seconds);
        QFETCH(qint64, bytes);
        f->servePlan(Fixture::plan("pro", parseJson(planExtra)));
        QVERIFY(f->connectNow());
        QCOMPARE(f->controller.sessionLimitSeconds(), seconds);
        QCOMPARE(f->controller.dataLimitBytes(), bytes);
    }

    void dataLimitAtExactlyTheByteCount_data() {
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<bool>("reward");
        QTest::addColumn<bool>("reached");
        QTest::newRow("one byte short") << kMiB - 1001 << false << false;
        QTest::newRow("exactly the limit") << kMiB - 1000 << false << true;
        QTest::newRow("exactly the reward's limit") << kMiB - 1000 << true << true;
    }
    void dataLimitAtExactlyTheByteCount() {
        QFETCH(qint64, rx);
        QFETCH(bool, reward);
        QFETCH(bool, reached);
        f->servePlan(Fixture::plan("pro", reward ? Json{{"reward_enabled", true}, {"reward_data_mb", 1}}
                                                 : Json{{"data_remaining_mb", 1}}));
        QVERIFY(f->connectNow());
        QCOMPARE(f->controller.dataLimitBytes(), kMiB);
        sessionTraffic(rx, 1000); // the total is rx + 1000
        QVERIFY(f->tick(30));

        QCOMPARE(f->controller.isConnected(), !reached);
        QCOMPARE(f->logged(QStringLiteral("SESSION DATA LIMIT: reached total_bytes=%1 limit_bytes=%2")
                               .arg(rx + 1000)
                               .arg(kMiB)),
                 reached);
        // Either way the traffic is reported once: by the tick, or by the disconnect's final report.
        QCOMPARE(usageBodies(), QStringList{usage(rx, 1000, rx + 1000, reached ? 0 : 30)});
        QCOMPARE(f->endReasons(), reached ? QStringList{"data_limit_reached"} : QStringList{});
        QCOMPARE(f->controller.rewardReconnectRequired(), reached && reward);
        if (reached)
            QCOMPARE(f->clock.pendingTimers(), 0);
    }

    // The last report of a disconnect finds the data limit reached: the limit's own disconnect takes
    // the session over, reports the traffic and ends it once, as "data_limit_reached".
    void dataLimitFoundByTheLastReportEndsTheSessionOnce() {
        f->servePlan(Fixture::plan("pro", {{"data_remaining_mb", 1}}));
        QVERIFY(f->connectNow());
        sessionTraffic(kMiB, 1000);
        QVERIFY(f->tick(10));
        QVERIFY(f->disconnectNow());
        QCOMPARE(reportTotals(), QStringList{QStringLiteral("%1/%1").arg(kMiB + 1000)});
        QCOMPARE(f->endReasons(), QStringList{"data_limit_reached"});
        QCOMPARE(f->engine.stops(), 2); // each disconnect stops the tunnel; the second finds it down
    }

    void countersThatGoDownGiveNoNegativeReport() {
        QVERIFY(f->connectNow());
        sessionTraffic(3000, 1000);
        QVERIFY(f->tick(30));
        f->traffic.setCounters(10, 5); // the adapter was reset
        QVERIFY(f->tick(30));
        QVERIFY(f->logged(
            "SESSION HEARTBEAT: counters session_id=41 source=device rx=10 tx=5 uid_rx=-1 uid_tx=-1 "
            "baseline_rx=1000 baseline_tx=500 baseline_uid_rx=-1 baseline_uid_tx=-1 total_bytes=0 "
            "delta_bytes=-4000"));
        sessionTraffic(4000, 1500);
        QVERIFY(f->tick(30));
        QCOMPARE(usageBodies(), QStringList({usage(3000, 1000, 4000, 30), usage(4000, 1500, 1500, 90)}));
    }

    // A session's deltas are taken between readings of one source: the tunnel adapter, or the whole
    // machine. An interval over which the source changed counts nothing, unless the adapter stood at
    // 0 at its start.
    void countersOfOneSourceOnlyWithinASession_data() {
        // The baseline, then one reading per 30 s: "tunnel|machine rx tx", "at0" when the machine's
        // reading was taken because the adapter stood at 0.
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QString>("change");        // how the log line on the change of source ends
        QTest::addColumn<QString>("speedAtChange"); // the speed shown by the tick that changed source
        QTest::newRow("adapter gone while connected")
            << QStringList{"tunnel 1000 500", "tunnel 4000 1500", "machine 9000000000 5000000000",
                           "machine 9000010000 5000000000"}
            << QStringList{"4000/4000", "14000/10000"}
            << "from=tunnel to=machine; nothing counted for this interval"
            << "-- KB/s";
        QTest::newRow("adapter at 0 when the baseline was taken")
            << QStringList{"machine 5000000000 700000 at0", "tunnel 3000 1000", "tunnel 8000 2000"}
            << QStringList{"4000/4000", "10000/6000"}
            << "from=machine to=tunnel; counted from the adapter's 0 at the last reading"
            << "2.9 KB/s";
        QTest::newRow("no adapter when the baseline was taken")
            << QStringList{"machine 5000000000 700000", "tunnel 3000 1000", "tunnel 8000 2000"}
            << QStringList{"6000/6000"} << "from=machine to=tunnel; nothing counted for this interval"
            << "-- KB/s";
    }
    void countersOfOneSourceOnlyWithinASession() {
        QFETCH(QStringList, readings);
        QFETCH(QStringList, totals);
        QFETCH(QString, change);
        QFETCH(QString, speedAtChange);
        const auto sourceOf = [](const QString& reading) {
            return reading.startsWith("machine") ? TrafficSource::WholeMachine : TrafficSource::TunnelAdapter;
        };
        const auto set = [this](const QString& reading) {
            const QStringList parts = reading.split(' ');
            if (parts[0] == "machine")
                f->traffic.setMachineCounters(parts[1].toLongLong(), parts[2].toLongLong(),
                                              parts.value(3) == "at0");
            else
                f->traffic.setCounters(parts[1].toLongLong(), parts[2].toLongLong());
        };
        f->servePlan(Fixture::plan("pro", {{"data_remaining_mb", 1}}));
        set(readings.takeFirst());
        QVERIFY(f->connectNow());
        for (const QString& reading : readings) {
            const bool sourceChanges = f->traffic.current()->source != sourceOf(reading);
            set(reading);
            QVERIFY(f->tick(1));
            if (sourceChanges)
                QCOMPARE(f->controller.downloadSpeedText(), speedAtChange);
            QVERIFY(f->tick(29));
        }
        QVERIFY(f->controller.isConnected()); // nothing invented reached the data limit
        QCOMPARE(reportTotals(), totals);
        QCOMPARE(f->logger.capturedStartingWith("SESSION HEARTBEAT: counter source changed "),
                 QStringList{"SESSION HEARTBEAT: counter source changed session_id=41 " + change});
    }

    void disconnectSendsAFinalReportThenEndsTheSession() {
        QVERIFY(f->connectNow());
        sessionTraffic(600, 100);
        QVERIFY(f->tick(10));
        QVERIFY(f->disconnectNow(false, QStringLiteral("app_exit")));
        QStringList paths;
        for (const RecordedRequest& r : f->backend.requests())
            paths.append(r.path);
        QCOMPARE(paths.mid(paths.indexOf("/sessions/start")),
                 QStringList({"/sessions/start", "/sessions/usage", "/sessions/end"}));
        QCOMPARE(usageBodies(), QStringList{usage(600, 100, 700, 0)});
        QCOMPARE(body(f->bodies("/sessions/end").first()),
                 QStringLiteral("{\"session_id\":41,\"disconnect_reason\":\"app_exit\"}"));
        QCOMPARE(f->engine.stops(), 1);
        QVERIFY(!f->preferences.contains("active_session_id"));
        QVERIFY(!f->preferences.contains("active_session_server_id"));
    }

    // Slow counters make ticks overlap; a tick must not report what another is already reporting.
    void overlappingSlowTicksNeverReportTheSameUsageTwice() {
        QVERIFY(f->connectNow());
        f->traffic.setDelay(2500ms);
        const FakeResponse accepted = FakeResponse::json({{"success", true}});
        f->backend.on("POST", "/sessions/usage", FakeResponse::heldUntilReleased(accepted));
        sessionTraffic(3000, 1000);

        // Tick 30 starts its report at 32.5 s (after the speed reading) and sends it at 35 s.
        for (int second = 1; second <= 35 && f->backend.count("POST", "/sessions/usage") == 0; ++second)
            f->clock.advance(1s);
        QTRY_COMPARE(f->backend.heldCount(), 1);
        // While the answer is on its way, later ticks finish their own readings.
        for (int i = 0; i < 8; ++i) {
            f->clock.advance(1s);
            QCoreApplication::processEvents();
        }
        f->backend.on("POST", "/sessions/usage", accepted);
        f->backend.releaseHeld();
        QVERIFY(reportsSettled());
        for (int i = 0; i < 8; ++i) {
            f->clock.advance(1s);
            QVERIFY(reportsSettled());
        }
        QCOMPARE(reportTotals(), QStringList{"4000/4000"});

        sessionTraffic(3500, 1000);
        for (int i = 0; i < 30; ++i) {
            f->clock.advance(1s);
            QVERIFY(reportsSettled());
        }
        QCOMPARE(reportTotals(), QStringList({"4000/4000", "4500/500"}));
    }

    // A disconnect while the report due at 30 s takes its snapshot: that report goes out, the
    // final one carries only what came after it, and the session ends after both.
    void finalReportWaitsForTheReportInFlight() {
        QVERIFY(f->connectNow());
        QVERIFY(reportOfTick30ReadsHeld());

        sessionTraffic(70'000, 0);
        auto disconnecting = start(f->controller.disconnect());
        f->traffic.releaseWaiting();
        QTRY_VERIFY(f->logged("SESSION HEARTBEAT: accepted session_id=41 sent_total_bytes=70000"));
        sessionTraffic(75'000, 0);
        QTRY_VERIFY(f->traffic.inFlight() == 1 || disconnecting->done);
        f->traffic.releaseWaiting();
        QVERIFY(disconnecting->wait());

        QCOMPARE(reportTotals(), QStringList({"70000/70000", "75000/5000"}));
        QStringList paths;
        for (const RecordedRequest& r : f->backend.requests())
            paths.append(r.path);
        QCOMPARE(paths.mid(paths.indexOf("/sessions/usage")),
                 QStringList({"/sessions/usage", "/sessions/usage", "/sessions/end"}));
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
    }

    // A regular report finds the data limit while a disconnect's last report waits for it: the
    // limit's disconnect leaves the session to that disconnect, so the session gets one last report
    // and one end, in that order.
    void dataLimitFoundWhileADisconnectWaitsLeavesTheSessionToIt() {
        f->servePlan(Fixture::plan("pro", {{"data_remaining_mb", 1}}));
        QVERIFY(f->connectNow());
        QVERIFY(reportOfTick30ReadsHeld());

        sessionTraffic(kMiB, 1000);
        auto disconnecting = start(f->controller.disconnect());
        f->traffic.releaseWaiting();
        QTRY_VERIFY(f->logged(QStringLiteral("SESSION DATA LIMIT: reached total_bytes=%1 limit_bytes=%2")
                                  .arg(kMiB + 1000)
                                  .arg(kMiB)));
        QTRY_COMPARE(f->traffic.inFlight(), 1); // the disconnect's last report reads now
        f->traffic.releaseWaiting();
        QVERIFY(disconnecting->wait());
        QTRY_COMPARE(f->engine.stops(), 2);

        QCOMPARE(reportTotals(), QStringList{QStringLiteral("%1/%1").arg(kMiB + 1000)});
        QStringList paths;
        for (const RecordedRequest& r : f->backend.requests())
            paths.append(r.path);
        QCOMPARE(paths.mid(paths.indexOf("/sessions/usage")), QStringList({"/sessions/usage", "/sessions/end"}));
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.activeSessionId());
    }

    // A second disconnect (the window's exit, say) while the first is still ending the session, which
    // takes up to three tries: the session is left to the first, so no report follows its end and it
    // is ended once; the tunnel still stops at once.
    void aSecondDisconnectLeavesTheClosingSessionToTheFirst() {
        QVERIFY(f->connectNow());
        sessionTraffic(600, 100);
        QVERIFY(f->tick(10));
        f->backend.on("POST", "/sessions/end",
                      FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        auto first = start(f->controller.disconnect());
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->backend.on("POST", "/sessions/end", FakeResponse::json({{"success", true}}));

        sessionTraffic(900, 100); // the tunnel carries traffic until it stops
        auto second = start(f->controller.disconnect(true, QStringLiteral("app_exit")));
        QVERIFY(second->wait());
        QVERIFY(!f->engine.isRunning());
        f->backend.releaseHeld();
        QVERIFY(first->wait());

        QCOMPARE(reportTotals(), QStringList{"700/700"});
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QVERIFY(!f->controller.activeSessionId());
    }

    void speedTexts() {
        f->traffic.setSnapshot(std::nullopt); // nothing to take a baseline from
        QVERIFY(f->connectNow());
        f->traffic.setCounters(100'000, 50'000);
        QVERIFY(f->tick(1));
        QCOMPARE(f->controller.downloadSpeedText(),
                 QStringLiteral("-- KB/s")); // the first reading only stores
        f->traffic.setCounters(100'000 + 10'240, 50'000 + 512);
        QVERIFY(f->tick(1));
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("10 KB/s"));
        QCOMPARE(f->controller.uploadSpeedText(), QStringLiteral("0.5 KB/s"));
        f->traffic.setSnapshot(std::nullopt);
        QVERIFY(f->tick(1));
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("-- KB/s"));
        f->traffic.setCounters(110'240 + kMiB, 50'512);
        QVERIFY(f->tick(1)); // measured from the last reading there was
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("1.0 MB/s"));
        QCOMPARE(f->controller.uploadSpeedText(), QStringLiteral("0.0 KB/s"));

        // Without a baseline the first report only takes one.
        QVERIFY(f->tick(26));
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 0);
        QVERIFY(
            f->logged(QStringLiteral("SESSION HEARTBEAT: baseline initialized session_id=41 rx=%1 tx=50512 "
                                     "uid_rx=-1 uid_tx=-1")
                          .arg(110'240 + kMiB)));

        QVERIFY(f->disconnectNow());
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("-- KB/s"));
        QCOMPARE(f->controller.uploadSpeedText(), QStringLiteral("-- KB/s"));
    }

    void connectedTimeFollowsTheStoredStart() {
        QVERIFY(f->connectNow());
        QVERIFY(f->tick(3));
        QCOMPARE(f->controller.connectedSeconds(), qint64(3));
        f->preferences.setInt("connect_started_at", f->clock.nowMs() - 100'500);
        QVERIFY(f->tick(1));
        QCOMPARE(f->controller.connectedSeconds(), qint64(101));
        f->preferences.remove("connect_started_at");
        QVERIFY(f->tick(2));
        QCOMPARE(f->controller.connectedSeconds(), qint64(103));
    }

    void connectionWithoutABackendSessionStaysUp() {
        f->backend.on("POST", "/sessions/start",
                      FakeResponse::json({{"success", false}, {"message", "no slot"}}, 409));
        QVERIFY(f->connectNow());
        QVERIFY(f->logged("SESSION HEARTBEAT: tracking not started; no session id"));
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        sessionTraffic(3000, 1000);
        QVERIFY(f->tick(60));
        QVERIFY(f->disconnectNow());
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 0);
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 0);
        QCOMPARE(f->engine.stops(), 1);
    }
};

QTEST_GUILESS_MAIN(VpnControllerSessionTest)
#include "tst_vpn_controller_session.moc"
