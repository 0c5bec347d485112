// The backend session of a connection without a controller: the tracker over the real session and
// plan clients (against the fake backend), scripted counters and virtual time. The connection it
// serves is a stand-in that counts the speed readings and, when a limit is reached, ends the
// connection as the controller does: the timer stops, the time goes to 0, the session gets its
// last report and its end.
#include "services/plan_service.h"
#include "services/session_service.h"
#include "services/session_tracker.h"
#include "support/fake_traffic_stats.h"
#include "support/service_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr qint64 kMiB = 1'048'576;
// The counters when the session opens: its baseline.
constexpr qint64 kBaseRx = 1000;
constexpr qint64 kBaseTx = 500;

struct World : ServiceFixture {
    PlanService plans{api, clock, logger, auth, ads};
    SessionService sessions{api, auth, clock, logger};
    FakeTrafficStats traffic{clock};
    quint64 attempt = 1;
    QString lastEndReason = QStringLiteral("user_disconnect");
    int speedReadings = 0;
    QStringList endings; // every reason the tracker asked the connection to end for
    qint64 nextSessionId = 41;
    SessionTracker tracker{clock, logger, preferences, plans, sessions, traffic, connection()};

    ~World() {
        tracker.stopTimer();
        deliverQueuedCalls();
    }
    World() {
        backend.on("POST", QStringLiteral("/sessions/start"), [this](const RecordedRequest&) {
            return FakeResponse::json({{"success", true}, {"session_id", nextSessionId++}});
        });
        backend.on("POST", QStringLiteral("/sessions/usage"), FakeResponse::json({{"success", true}}));
        backend.on("POST", QStringLiteral("/sessions/end"), FakeResponse::json({{"success", true}}));
        traffic.setCounters(kBaseRx, kBaseTx);
    }

    SessionTracker::Connection connection() {
        SessionTracker::Connection c;
        c.current = [this] { return attempt; };
        c.readSpeeds = [this] { return readSpeeds(); };
        c.endForLimit = [this](QString reason) { return endConnection(std::move(reason)); };
        c.lastEndReason = [this] { return lastEndReason; };
        return c;
    }
    QCoro::Task<> readSpeeds() {
        ++speedReadings;
        co_return;
    }
    QCoro::Task<> endConnection(QString reason) {
        endings.append(reason);
        lastEndReason = reason;
        ++attempt;
        tracker.stopTimer();
        tracker.resetConnectedSeconds();
        co_await tracker.closeSession(tracker.beginClosing(), reason);
    }

    // Opens the session of a new connection on server 7 and starts the timer.
    bool open() {
        tracker.resetConnectedSeconds();
        if (!run(tracker.startSessionTracking(7, QStringLiteral("vless"), 443, attempt)))
            return false;
        tracker.startTimer();
        return settle(1);
    }
    bool tick(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(SessionTracker::kTickPeriod);
            if (!settle(1))
                return false;
        }
        return true;
    }
    void sessionTraffic(qint64 rx, qint64 tx) { traffic.setCounters(kBaseRx + rx, kBaseTx + tx); }
    // Runs the ticks up to 30 s with traffic; the backend holds the answer to the report of 30 s,
    // and takes the reports after it.
    bool reportOfTick30Held() {
        sessionTraffic(3000, 1000);
        backend.on("POST", QStringLiteral("/sessions/usage"),
                   FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        if (!tick(29))
            return false;
        clock.advance(1s);
        if (!QTest::qWaitFor([this] { return backend.heldCount() == 1; }))
            return false;
        backend.on("POST", QStringLiteral("/sessions/usage"), FakeResponse::json({{"success", true}}));
        return true;
    }

    // "session:total/delta@duration" of every usage report, in order.
    QStringList reports() const {
        QStringList out;
        for (const Json& r : bodies(QStringLiteral("/sessions/usage")))
            out.append(jsonText(r["session_id"]) + ':' + jsonText(r["total_bytes"]) + '/' +
                       jsonText(r["delta_bytes"]) + '@' + jsonText(r["duration_seconds"]));
        return out;
    }
    QStringList endReasons() const {
        QStringList out;
        for (const Json& body : bodies(QStringLiteral("/sessions/end")))
            out.append(jsonText(body["session_id"]) + ':' + jsonText(body["disconnect_reason"]));
        return out;
    }
    QStringList paths() const {
        QStringList out;
        for (const RecordedRequest& r : backend.requests())
            out.append(r.path);
        return out;
    }
    bool logged(const QString& line) const { return logger.captured().contains(line); }
};

} // namespace

class SessionTrackerTest : public QObject {
    Q_OBJECT

private slots:
    // Without traffic the counters are looked at every 30 s and nothing is sent; traffic that comes
    // meanwhile waits for the next 30-second mark. Every tick counts a second, reads the speeds and
    // tells its listeners.
    void looksEveryThirtySecondsAndSendsOnlyNewTraffic() {
        World w;
        QVERIFY(w.open());
        QSignalSpy changed(&w.tracker, &SessionTracker::changed);
        QVERIFY(w.tick(90));
        QCOMPARE(w.logger.capturedStartingWith("SESSION HEARTBEAT: counters ").size(), 3);
        QCOMPARE(w.backend.count("POST", "/sessions/usage"), 0);
        QCOMPARE(w.tracker.connectedSeconds(), qint64(90));
        QCOMPARE(w.speedReadings, 90);
        QCOMPARE(changed.count(), 90);

        w.sessionTraffic(3000, 1000);
        QVERIFY(w.tick(29));
        QCOMPARE(w.backend.count("POST", "/sessions/usage"), 0);
        QVERIFY(w.tick(1));
        QCOMPARE(w.reports(), QStringList{"41:4000/4000@120"});
        QVERIFY(w.logged("SESSION HEARTBEAT: accepted session_id=41 sent_total_bytes=4000"));
    }

    // Rejected tries come after pauses of 2, 4, 8 and 16 s, each with all that is not accepted yet;
    // an accepted one brings back the 30 s, and the pauses start again from 2 s.
    void rejectedReportsAreTriedAgainWithGrowingPauses() {
        World w;
        QVERIFY(w.open());
        const FakeResponse busy = FakeResponse::json({{"success", false}, {"message", "busy"}}, 503);
        for (int i = 0; i < 4; ++i)
            w.backend.enqueue("POST", "/sessions/usage", busy);
        w.sessionTraffic(3000, 1000);
        QVERIFY(w.tick(40));
        w.sessionTraffic(3500, 1000);
        QVERIFY(w.tick(20)); // the fifth try, at 60 s, is accepted
        w.backend.enqueue("POST", "/sessions/usage", busy);
        w.sessionTraffic(3600, 1000);
        QVERIFY(w.tick(32));
        QCOMPARE(w.reports(),
                 QStringList({"41:4000/4000@30", "41:4000/4000@32", "41:4000/4000@36", "41:4500/4500@44",
                              "41:4500/4500@60", "41:4600/100@90", "41:4600/100@92"}));
        QCOMPARE(w.logger.capturedStartingWith("SESSION HEARTBEAT: next try in "),
                 QStringList({"SESSION HEARTBEAT: next try in 2 s session_id=41",
                              "SESSION HEARTBEAT: next try in 4 s session_id=41",
                              "SESSION HEARTBEAT: next try in 8 s session_id=41",
                              "SESSION HEARTBEAT: next try in 16 s session_id=41",
                              "SESSION HEARTBEAT: next try in 2 s session_id=41"}));
    }

    // The data limit is reached at a total of at least the limit. The tracker asks for the end of
    // the connection, whose last report finds no limit any more and carries the traffic once.
    void dataLimitIsReachedAtExactlyTheLimit_data() {
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<bool>("reward");
        QTest::addColumn<bool>("reached");
        QTest::newRow("one byte short") << kMiB - 1001 << false << false;
        QTest::newRow("exactly the limit") << kMiB - 1000 << false << true;
        QTest::newRow("exactly the limit, reward on") << kMiB - 1000 << true << true;
    }
    void dataLimitIsReachedAtExactlyTheLimit() {
        QFETCH(qint64, rx);
        QFETCH(bool, reward);
        QFETCH(bool, reached);
        World w;
        w.tracker.setPlanRewardEnabled(reward);
        w.tracker.setLimits({3600, kMiB});
        QVERIFY(w.open());
        w.sessionTraffic(rx, 1000);
        QVERIFY(w.tick(29));
        w.clock.advance(1s);
        QVERIFY(w.settle(reached ? 0 : 1));

        QCOMPARE(w.endings, reached ? QStringList{"data_limit_reached"} : QStringList{});
        QCOMPARE(w.logged(QStringLiteral("SESSION DATA LIMIT: reached total_bytes=%1 limit_bytes=%2")
                              .arg(rx + 1000)
                              .arg(kMiB)),
                 reached);
        const QString total = QString::number(rx + 1000);
        QCOMPARE(w.reports(), QStringList{"41:" + total + '/' + total + (reached ? "@0" : "@30")});
        QCOMPARE(w.endReasons(), reached ? QStringList{"41:data_limit_reached"} : QStringList{});
        QCOMPARE(w.tracker.dataLimitBytes(), reached ? 0 : kMiB);
        QCOMPARE(w.tracker.rewardReconnectRequired(), reached && reward);
        QCOMPARE(w.preferences.getBool(SessionTracker::Keys::rewardReconnectRequired),
                 reached && reward ? std::optional<bool>(true) : std::nullopt);
    }

    // The time limit is tested on every tick, from the stored start of the connection: the tick at
    // one second short still reports, the one at the limit ends the connection instead.
    void timeLimitIsReachedAtTheTickThatCountsIt_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("reward");
        QTest::newRow("an hour") << qint64(3600) << false;
        QTest::newRow("an hour, reward on") << qint64(3600) << true;
        QTest::newRow("no limit") << qint64(0) << false;
    }
    void timeLimitIsReachedAtTheTickThatCountsIt() {
        QFETCH(qint64, limit);
        QFETCH(bool, reward);
        World w;
        w.tracker.setPlanRewardEnabled(reward);
        w.tracker.setLimits({limit, 0});
        QVERIFY(w.open());
        w.preferences.setInt(SessionTracker::Keys::connectStartedAt, w.clock.nowMs() - 3'598'500);
        w.sessionTraffic(300, 50);
        QVERIFY(w.tick(1));
        QCOMPARE(w.tracker.connectedSeconds(), qint64(3599));
        QCOMPARE(w.reports(), QStringList{"41:350/350@3599"});

        w.sessionTraffic(400, 50);
        w.clock.advance(1s);
        QVERIFY(w.settle(limit > 0 ? 0 : 1));
        if (limit == 0) {
            QCOMPARE(w.endings, QStringList{});
            QCOMPARE(w.tracker.connectedSeconds(), qint64(3600));
            return;
        }
        QCOMPARE(w.endings, QStringList{"session_limit_reached"});
        QCOMPARE(w.reports(), QStringList({"41:350/350@3599", "41:450/100@0"}));
        QCOMPARE(w.endReasons(), QStringList{"41:session_limit_reached"});
        QCOMPARE(w.tracker.rewardReconnectRequired(), reward);
        QCOMPARE(w.speedReadings, 1); // the tick that ends the connection reads no speeds
    }

    // An adapter that was reset reads below the baseline: its parts count 0, nothing negative is
    // sent, and what was reported already is not reported again.
    void countersThatGoDownGiveNoNegativeReport() {
        World w;
        QVERIFY(w.open());
        w.sessionTraffic(3000, 1000);
        QVERIFY(w.tick(30));
        w.traffic.setCounters(10, 5);
        QVERIFY(w.tick(30));
        QVERIFY(
            w.logged("SESSION HEARTBEAT: counters session_id=41 source=device rx=10 tx=5 uid_rx=-1 uid_tx=-1 "
                     "baseline_rx=1000 baseline_tx=500 baseline_uid_rx=-1 baseline_uid_tx=-1 "
                     "total_bytes=0 delta_bytes=-4000"));
        w.traffic.setCounters(10, kBaseTx + 2000); // received still below, sent above
        QVERIFY(w.tick(30));
        QCOMPARE(w.reports(), QStringList{"41:4000/4000@30"});

        w.traffic.setCounters(kBaseRx + 4000, kBaseTx + 1000);
        QVERIFY(w.tick(30));
        QCOMPARE(w.reports(), QStringList({"41:4000/4000@30", "41:5000/1000@120"}));
        for (const Json& report : w.bodies("/sessions/usage"))
            for (const char* field : {"bytes_rx", "bytes_tx", "total_bytes", "delta_bytes"})
                QVERIFY2(report[field].get<qint64>() >= 0, field);
    }

    // The last report of a closing session waits for a regular one still on its way, then sends the
    // rest; the end follows both.
    void lastReportWaitsForTheOneInFlightThenTheSessionEnds() {
        World w;
        QVERIFY(w.open());
        QVERIFY(w.reportOfTick30Held());

        w.tracker.stopTimer();
        w.tracker.resetConnectedSeconds();
        const SessionTracker::Closing closing = w.tracker.beginClosing();
        QCOMPARE(closing.sessionId, std::optional<qint64>(41));
        QVERIFY(!closing.elsewhere);
        QVERIFY(w.tracker.beginClosing().elsewhere); // a second closer leaves it to the first
        w.sessionTraffic(5000, 1000);
        auto closed = start(w.tracker.closeSession(closing, QStringLiteral("app_exit")));
        QVERIFY(w.settle(1)); // the held answer's time-out timer
        QCOMPARE(w.reports(), QStringList{"41:4000/4000@30"});
        QCOMPARE(w.backend.count("POST", "/sessions/end"), 0);

        w.backend.releaseHeld();
        QVERIFY(closed->wait());
        QCOMPARE(w.reports(), QStringList({"41:4000/4000@30", "41:6000/2000@0"}));
        QCOMPARE(w.paths().mid(w.paths().indexOf("/sessions/usage")),
                 QStringList({"/sessions/usage", "/sessions/usage", "/sessions/end"}));
        QCOMPARE(w.endReasons(), QStringList{"41:app_exit"});
        QVERIFY(!w.tracker.activeSessionId());
        QVERIFY(!w.preferences.contains(SessionTracker::Keys::activeSessionId));
        QVERIFY(!w.preferences.contains(SessionTracker::Keys::activeSessionServerId));
    }

    // Once a session is being closed no regular report goes out; a sign-in's re-binding that is
    // the closer sends the last report and the end itself.
    void aRebindingClosesItsSession() {
        World w;
        QVERIFY(w.open());
        w.sessionTraffic(3000, 1000);
        QVERIFY(w.tick(10));
        const SessionTracker::Closing closing = w.tracker.beginClosing();
        QVERIFY(w.tick(30)); // past the report due at 30 s
        QCOMPARE(w.reports(), QStringList{});

        run(w.tracker.closeForRebinding(closing, QStringLiteral("auth_changed")));
        QCOMPARE(w.reports(), QStringList{"41:4000/4000@40"});
        QCOMPARE(w.endReasons(), QStringList{"41:auth_changed"});
        QVERIFY(!w.tracker.activeSessionId());
    }

    // A re-binding that finds a disconnect closing the session only lets the session go: the
    // disconnect's last report, still reading the counters, reports on the session's books before
    // the end.
    void aRebindingLeavesTheSessionToADisconnectClosingIt() {
        World w;
        QVERIFY(w.open());
        w.sessionTraffic(3000, 1000);
        QVERIFY(w.tick(10));
        w.tracker.stopTimer();
        w.tracker.resetConnectedSeconds();
        const SessionTracker::Closing disconnecting = w.tracker.beginClosing();
        w.traffic.hold(true);
        auto closed = start(w.tracker.closeSession(disconnecting, QStringLiteral("user_disconnect")));
        QTRY_COMPARE(w.traffic.inFlight(), 1);

        const SessionTracker::Closing rebinding = w.tracker.beginClosing();
        QVERIFY(rebinding.elsewhere);
        run(w.tracker.closeForRebinding(rebinding, QStringLiteral("auth_changed")));
        QVERIFY(!w.tracker.activeSessionId());
        w.traffic.releaseWaiting();
        QVERIFY(closed->wait());
        QCOMPARE(w.reports(), QStringList{"41:4000/4000@0"});
        QCOMPARE(w.endReasons(), QStringList{"41:user_disconnect"});
    }

    // A report still on its way when its session is forgotten and the next connection opens its
    // own finishes on the old session's books: the new session reports all of its traffic.
    void aReportInFlightKeepsTheBooksOfItsSession() {
        World w;
        QVERIFY(w.open());
        QVERIFY(w.reportOfTick30Held());

        w.tracker.stopTimer();
        w.tracker.forgetLostSession();
        QVERIFY(w.logged(
            "SESSION HEARTBEAT: session forgotten without an end, the tunnel is gone session_id=41"));
        ++w.attempt;
        w.traffic.setCounters(20'000, 10'000); // the new session's baseline
        QVERIFY(run(w.tracker.startSessionTracking(7, QString(), 0, w.attempt)));
        QCOMPARE(w.bodies("/sessions/start").last()["port"].get<int>(), 443);
        w.backend.releaseHeld();
        QTRY_VERIFY(w.logged("SESSION HEARTBEAT: accepted session_id=41 sent_total_bytes=4000"));

        w.tracker.resetConnectedSeconds();
        w.tracker.startTimer();
        w.traffic.setCounters(23'000, 10'500);
        QVERIFY(w.tick(30));
        QCOMPARE(w.reports(), QStringList({"41:4000/4000@30", "42:3500/3500@30"}));
        QCOMPARE(w.preferences.getInt(SessionTracker::Keys::activeSessionId), std::optional<qint64>(42));
    }

    // A session that the backend opens for a connection that has ended meanwhile is ended at once,
    // with the reason that connection ended for, and never tracked.
    void aSessionOpenedTooLateIsEndedAtOnce() {
        World w;
        w.backend.on(
            "POST", "/sessions/start",
            FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}, {"session_id", 77}})));
        auto opening = start(w.tracker.startSessionTracking(7, QStringLiteral("vless"), 443, w.attempt));
        QTRY_COMPARE(w.backend.heldCount(), 1);
        ++w.attempt;
        w.lastEndReason = QStringLiteral("smart_connect");
        w.backend.releaseHeld();
        QVERIFY(opening->wait());
        QCOMPARE(opening->value, std::optional<bool>(false));
        QCOMPARE(w.endReasons(), QStringList{"77:smart_connect"});
        QVERIFY(!w.tracker.activeSessionId());
        QVERIFY(!w.preferences.contains(SessionTracker::Keys::activeSessionId));
    }

    // A connection that ends while the device id is still being read (before its session is asked
    // for) asks for none: the backend never hears of a session for a tunnel that has gone.
    void aConnectionEndedBeforeItsSessionIsAskedForAsksForNone() {
        World w;
        Gate deviceInfo;
        w.deviceInfo.holdFirstAnswer = &deviceInfo;
        auto opening = start(w.tracker.startSessionTracking(7, QStringLiteral("vless"), 443, w.attempt));
        QTRY_COMPARE(w.deviceInfo.calls, 1);
        ++w.attempt;
        deviceInfo.open();
        QVERIFY(opening->wait());
        QCOMPARE(opening->value, std::optional<bool>(false));
        QVERIFY(w.bodies(QStringLiteral("/sessions/start")).empty());
        QVERIFY(w.bodies(QStringLiteral("/sessions/end")).empty());
        QVERIFY(!w.tracker.activeSessionId());
    }
};

QTEST_GUILESS_MAIN(SessionTrackerTest)
#include "tst_session_tracker.moc"
