/*
 * Checks the three calls that report a VPN session to the backend: start, usage and end. Each test
 * sets the backend's answers, runs one call, then compares the returned value, the request and the
 * captured SESSION log lines. Refusals and unreadable answers become plain results, not errors for
 * the caller: start gives no id, usage gives false, and end tries up to three times before giving
 * false. The retry tests drive the virtual clock by hand, so they wait for a request or pause to
 * be in place before each advance.
 */
#include "services/session_service.h"
#include "support/service_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Tests never pass this to startSession, so the service has to obtain it from what the fixture
// provides.
const QString kDeviceId = QStringLiteral("windows:000102030405060708090a0b0c0d0e0f");

// The brackets balance, so the text is well-formed JSON and can only be turned down for its depth.
QByteArray deeplyNested() {
    return QByteArray(5000, '[') + QByteArray(5000, ']');
}

} // namespace

// One object of this class serves all the tests, so state in its members lasts from one test to
// the next unless init or cleanup resets it.
class SessionServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    std::unique_ptr<SessionService> sessions;

    // Virtual times at which the backend saw each session end.
    QList<qint64> endTimes;
    // The time is noted before the answer is built, so a try counts even when it is refused. The
    // handler keeps its own copy of answer because it runs after this function has returned.
    void recordEnds(std::function<FakeResponse()> answer) {
        f->backend.on("POST", "/sessions/end", [this, answer](const RecordedRequest&) {
            endTimes.append(f->clock.nowMs());
            return answer();
        });
    }

    // True once the only pending timer is a wait of exactly `delay` (no request in flight).
    bool waitForPause(milliseconds delay) {
        // A request in flight has a 15-second time-out timer of its own, so a timer count of one
        // is not enough and the delay must match too. qWaitFor keeps the event loop running
        // meanwhile, which lets the answer arrive, and gives false if the pause never comes.
        return QTest::qWaitFor(
            [&] { return f->clock.pendingTimers() == 1 && f->clock.nextDelay() == delay; });
    }

private slots:
    void init() {
        f = std::make_unique<ServiceFixture>();
        sessions = std::make_unique<SessionService>(f->api, f->auth, f->clock, f->logger);
        endTimes.clear();
    }
    // The service was built on the fixture's client, clock and logger, so it must be destroyed
    // before them.
    void cleanup() {
        sessions.reset();
        f.reset();
    }

    void startNamesTheCallerInTheBody_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("expectedBody");
        // Continues the object after guest_id, so the rows differ in the first two keys only.
        // Bodies are compared as text, which makes the order of the keys part of the check.
        const QString tail =
            QStringLiteral(R"("device_id":"%1","server_id":7,"vpn_type":"vless","port":443})").arg(kDeviceId);
        QTest::newRow("no identity") << "none"
                                     << R"({"token":null,"guest_id":null,)" + tail;
        QTest::newRow("guest") << "guest"
                               << R"({"token":"guest-token-0001","guest_id":"g-1",)" + tail;
        QTest::newRow("account") << "user"
                                 << R"({"token":"user-token-0042","guest_id":null,)" + tail;
    }
    void startNamesTheCallerInTheBody() {
        QFETCH(QString, identity);
        QFETCH(QString, expectedBody);
        // The "none" row matches neither branch and leaves nobody signed in; both identity keys
        // are then sent as null rather than left out.
        if (identity == "guest")
            f->signInAsGuest();
        else if (identity == "user")
            f->signInAsUser();
        f->backend.on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 41}}));

        QCOMPARE(run(sessions->startSession(7, "vless", 443)), std::optional<qint64>(41));
        const auto starts = f->backend.requestsTo("POST", "/sessions/start");
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QString::fromUtf8(starts[0].body), expectedBody);
        QCOMPARE(starts[0].header("Content-Type"), QByteArray("application/json"));
        // The caller is named by the body alone, even when a token is available.
        QVERIFY(!starts[0].hasHeader("Authorization"));
        QCOMPARE(f->logger.capturedStartingWith("SESSION START: "),
                 QStringList{"SESSION START: session_id=41 server=7"});
    }

    void startReadsTheSessionIdLeniently_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("integer") << R"({"success":true,"session_id":41})" << std::optional<qint64>(41)
                                 << "SESSION START: session_id=41 server=7";
        QTest::newRow("text") << R"({"success":true,"session_id":"41"})" << std::optional<qint64>(41)
                              << "SESSION START: session_id=41 server=7";
        // The fraction is cut, not rounded: 41.9 gives 41.
        QTest::newRow("fraction") << R"({"success":true,"session_id":41.9})" << std::optional<qint64>(41)
                                  << "SESSION START: session_id=41 server=7";
        QTest::newRow("absent") << R"({"success":true})" << std::optional<qint64>()
                                << "SESSION START: session_id=null server=7";
        // The last character is the letter l, not a digit. The whole text must be a number, so the
        // leading 4 is not taken as an id.
        QTest::newRow("unreadable") << R"({"success":true,"session_id":"4l"})" << std::optional<qint64>()
                                    << "SESSION START: session_id=null server=7";
    }
    // A successful answer without a usable id is still logged as a start, with null in place of
    // the id, and the caller gets an empty optional.
    void startReadsTheSessionIdLeniently() {
        QFETCH(QString, answer);
        QFETCH(std::optional<qint64>, expected);
        QFETCH(QString, logLine);
        f->backend.on("POST", "/sessions/start",
                      FakeResponse::text(answer.toUtf8(), 200, "application/json"));
        QCOMPARE(run(sessions->startSession(7, "vless", 443)), expected);
        QCOMPARE(f->logger.capturedStartingWith("SESSION START: "), QStringList{logLine});
    }

    void startFailuresAreLoggedAndGiveNoSession_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logStart");
        QTest::newRow("refused") << 403 << QByteArray(R"({"success":false,"message":"Plan expired"})")
                                 << "SESSION START: failed 403 Plan expired";
        // The text "true" is not the JSON value true, so the start counts as refused despite
        // status 200. The answer has no message, hence "null" at the end of the line.
        QTest::newRow("success as text")
            << 200 << QByteArray(R"({"success":"true","session_id":41})") << "SESSION START: failed 200 null";
        // The body is parsed before the status is judged, so an HTML page with status 500 is
        // reported as a JSON error, without the status.
        QTest::newRow("html page") << 500 << QByteArray("<html>Bad gateway</html>")
                                   << "SESSION START: error JSON format error: ";
        QTest::newRow("array") << 200 << QByteArray("[41]")
                               << "SESSION START: error TypeError: expected a JSON object but got array";
        // The closing brace is missing. The readable part holds an id of 4, which must not be
        // used.
        QTest::newRow("truncated") << 200 << QByteArray(R"({"success":true,"session_id":4)")
                                   << "SESSION START: error JSON format error: ";
        QTest::newRow("deeply nested") << 200 << deeplyNested() << "SESSION START: error JSON format error: ";
    }
    void startFailuresAreLoggedAndGiveNoSession() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logStart);
        f->backend.on("POST", "/sessions/start", FakeResponse::text(body, status, "application/json"));
        QCOMPARE(run(sessions->startSession(7, "vless", 443)), std::optional<qint64>());
        const QStringList lines = f->logger.capturedStartingWith("SESSION START: ");
        // One failure gives one line, so a parse error is not logged a second time as a refusal.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(logStart), qPrintable(lines[0]));
    }

    void usageWithNothingNewSendsNothing_data() {
        QTest::addColumn<qint64>("delta");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
    }
    void usageWithNothingNewSendsNothing() {
        QFETCH(qint64, delta);
        // Nothing to report counts as success, so the caller need not treat it as a failed report.
        // The delta alone decides this; a negative one is handled like zero.
        QVERIFY(run(sessions->sendUsage({.sessionId = 41, .serverId = 7, .deltaBytes = delta})));
        QVERIFY(f->backend.requests().isEmpty());
        QVERIFY(f->logger.capturedStartingWith("SESSION USAGE: ").isEmpty());
    }

    void usageReportIsSentAndLogged() {
        // data_used_bytes is left out and data_used_mb is text, to show how the log prints them:
        // null for the missing value and 12.5 without quotes.
        f->backend.on(
            "POST", "/sessions/usage",
            FakeResponse::json(
                {{"success", true}, {"delta_bytes", 300}, {"delta_mb", 0.5}, {"data_used_mb", "12.5"}}));
        const UsageReport report{.sessionId = 41,
                                 .serverId = 7,
                                 .bytesRx = 1000,
                                 .bytesTx = 500,
                                 .totalBytes = 1500,
                                 .deltaBytes = 300,
                                 .durationSeconds = 30};
        QVERIFY(run(sessions->sendUsage(report)));

        const auto reports = f->backend.requestsTo("POST", "/sessions/usage");
        QCOMPARE(reports.size(), 1);
        QCOMPARE(QString::fromUtf8(reports[0].body),
                 QStringLiteral(R"({"session_id":41,"server_id":7,"bytes_rx":1000,"bytes_tx":500,)"
                                R"("total_bytes":1500,"delta_bytes":300,"duration_seconds":30})"));
        QVERIFY(!reports[0].hasHeader("Authorization"));
        // The payload is logged before the answer is known, then the outcome. deltaBytes is what
        // was sent, deltaBytesAccepted what the backend returned.
        QCOMPARE(f->logger.capturedStartingWith("SESSION USAGE: "),
                 (QStringList{"SESSION USAGE: request payload={session_id: 41, server_id: 7, bytes_rx: 1000, "
                              "bytes_tx: 500, total_bytes: 1500, delta_bytes: 300, duration_seconds: 30}",
                              "SESSION USAGE: response ok session_id=41 deltaBytes=300 totalBytes=1500 "
                              "deltaBytesAccepted=300 deltaMb=0.5 dataUsedBytes=null dataUsedMb=12.5"}));
    }

    void usageNotAcceptedIsFalse_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logStart");
        QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"message":"Over limit"})")
                                 << "SESSION USAGE: failed session_id=41 200 Over limit";
        // A report needs a good status as well as "success": true; here the 502 outweighs the
        // body.
        QTest::newRow("server error")
            << 502 << QByteArray(R"({"success":true})") << "SESSION USAGE: failed session_id=41 502 null";
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>")
                                   << "SESSION USAGE: error JSON format error: ";
    }
    void usageNotAcceptedIsFalse() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logStart);
        f->backend.on("POST", "/sessions/usage", FakeResponse::text(body, status, "application/json"));
        QVERIFY(!run(sessions->sendUsage({.sessionId = 41, .serverId = 7, .deltaBytes = 10})));
        const QStringList lines = f->logger.capturedStartingWith("SESSION USAGE: ");
        QCOMPARE(lines.size(), 2); // the payload, then the outcome
        QVERIFY2(lines[1].startsWith(logStart), qPrintable(lines[1]));
    }

    void endAcceptedWithAnEmptyAnswerSucceedsAtOnce() {
        // A 204 has no body and so no success flag, yet the end counts as accepted without trying
        // to parse the empty text.
        recordEnds([] { return FakeResponse::text({}, 204, {}); });
        auto pending = start(sessions->endSession(41, "user_disconnect"));
        QVERIFY(pending->wait());
        QVERIFY(*pending->value);
        QCOMPARE(endTimes.size(), 1);
        // No timer remains, so neither a retry nor a time-out is left waiting after success.
        QCOMPARE(f->clock.pendingTimers(), 0);
        const RecordedRequest end = f->backend.requestsTo("POST", "/sessions/end")[0];
        QCOMPARE(QString::fromUtf8(end.body),
                 QStringLiteral(R"({"session_id":41,"disconnect_reason":"user_disconnect"})"));
        QCOMPARE(f->logger.capturedStartingWith("SESSION END: "),
                 QStringList{"SESSION END: session_id=41 reason=user_disconnect attempt=1"});
    }

    // Walks through all three tries. The pauses double from 500 to 1000 ms, so the backend sees
    // the tries at t0, t0 + 500 and t0 + 1500.
    void endRefusedThreeTimesGivesUpAfterGrowingPauses() {
        recordEnds([] { return FakeResponse::json({{"success", false}, {"message", "db down"}}, 500); });
        const qint64 t0 = f->clock.nowMs();
        auto pending = start(sessions->endSession(41, "app_exit"));

        QTRY_COMPARE(endTimes.size(), 1);
        // The pause begins only once the refusal has been read. Advancing before that would use up
        // the 500 ms with no pause timer to fire.
        QVERIFY(waitForPause(500ms));
        f->clock.advance(500ms);
        QTRY_COMPARE(endTimes.size(), 2);
        QVERIFY(waitForPause(1000ms));
        f->clock.advance(1000ms);
        QTRY_COMPARE(endTimes.size(), 3);
        // No pause after the last try.
        QVERIFY(pending->wait());
        QVERIFY(!*pending->value);
        QCOMPARE(endTimes, (QList<qint64>{t0, t0 + 500, t0 + 1500}));
        QCOMPARE(f->clock.pendingTimers(), 0);
        QCOMPARE(f->logger.capturedStartingWith("SESSION END: "),
                 (QStringList{"SESSION END: failed attempt=1 500 db down",
                              "SESSION END: failed attempt=2 500 db down",
                              "SESSION END: failed attempt=3 500 db down"}));
    }

    void endTryThatTimesOutIsRetried() {
        // Queued answers are used up in order before the standing one set with on: the first try
        // gets silence, the second an HTML page, the third success.
        f->backend.enqueue("POST", "/sessions/end", FakeResponse::silent());
        f->backend.enqueue("POST", "/sessions/end", FakeResponse::text("<html>bad</html>", 503));
        f->backend.on("POST", "/sessions/end", FakeResponse::json({{"success", true}}));
        auto pending = start(sessions->endSession(41, "network_change"));

        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        // Ends the silent first try by its time-out; the pause of 500 ms starts only after that.
        f->clock.advance(15s);
        QVERIFY(waitForPause(500ms));
        f->clock.advance(500ms);
        // The pause grows with the number of tries, whatever made them fail: a time-out first, an
        // unreadable page second.
        QVERIFY(waitForPause(1000ms));
        f->clock.advance(1000ms);
        QVERIFY(pending->wait());
        QVERIFY(*pending->value);
        const QStringList lines = f->logger.capturedStartingWith("SESSION END: ");
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("SESSION END: error attempt=1 TimeoutException"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("SESSION END: error attempt=2 JSON format error"), qPrintable(lines[1]));
        // Success on the last permitted try still returns true, and the line names the try that
        // worked.
        QCOMPARE(lines[2], QStringLiteral("SESSION END: session_id=41 reason=network_change attempt=3"));
    }
};

// Runs the tests with an event loop and no GUI; the waits above need that loop to deliver requests
// and answers.
QTEST_GUILESS_MAIN(SessionServiceTest)
#include "tst_session_service.moc"
