/*
 * Checks how a VPN controller connects, fails, picks a server and disconnects, against a fake
 * backend, engine, traffic source and clock that the fixture holds. Tests about overlapping
 * operations start one and leave it running, wait until it reaches a known request or timer, start
 * the second, and then advance the fake clock or release held replies in a chosen order. That
 * order matters: advancing before the wait is registered would leave it pending. Results are read
 * from the controller's state, the stored preferences, the captured log and the counts of engine
 * starts, stops and requests. Table-driven tests take their rows from a method of the same name
 * ending in _data.
 */
#include "support/controller_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Fixture = ControllerFixture;

// Packs a catalogue into text, so that a test row can carry it in a plain QString column;
// catalogueFrom unpacks it in the same order. Starting from an explicit array makes an empty list
// an empty catalogue instead of a JSON null.
QString catalogueText(const QList<Json>& items) {
    Json list = Json::array();
    for (const Json& item : items)
        list.push_back(item);
    return dumpJson(list);
}

QList<Json> catalogueFrom(const QString& text) {
    QList<Json> items;
    for (const Json& item : parseJson(text))
        items.append(item);
    return items;
}

// Takes the base by value, so a server shared by several rows stays as it was. The merge is
// shallow: a key in extra replaces the whole old value, so a new "endpoints" list drops the old
// endpoints and does not add to them.
Json with(Json base, const Json& extra) {
    for (const auto& [key, value] : extra.items())
        base[key] = value;
    return base;
}

} // namespace

// Qt Test calls the private slots by itself, so nothing here may rely on what another test left
// behind.
class VpnControllerConnectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Runs before each test function and before each data row. Absolute counts such as one engine
    // start or session id 41 hold only because the fixture is new every time.
    void init() { f = std::make_unique<Fixture>(); }
    // Qt Test also calls this after a failed check, which returns early from the test function, so
    // no fixture is carried over into the next row.
    void cleanup() { f.reset(); }

    void connectRunsTheWholeSequence() {
        // Read before connecting, because connect_started_at is expected to hold the moment the
        // connect began, before the settle wait moves the fake clock on.
        const qint64 startedAt = f->clock.nowMs();
        QVERIFY(f->connectNow());

        // The whole list is compared, so an extra, repeated or reordered status fails too. The
        // text with the server name gives way to the shorter one with the endpoint name alone at
        // the end of the sequence.
        QCOMPARE(f->statuses, QStringList({"Preparing connection...", "Trying SG 1 Main",
                                           "Connected via SG 1 Main", "Connected via Main"}));
        QVERIFY(f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->controller.selectedServerId(), qint64(7));
        QCOMPARE(f->controller.connectedProtocol(), QStringLiteral("vless"));
        QCOMPARE(f->controller.connectedPort(), 443);
        QCOMPARE(f->controller.connectedEndpointName(), QStringLiteral("Main"));
        QVERIFY(f->controller.hasPremiumPlan());
        QCOMPARE(f->controller.sessionLimitSeconds(), qint64(3600));
        // The first session the fake backend opens is 41 and the next is 42; the tests with
        // overlapping connections use these numbers to tell the old session from the new one.
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(41));

        // The plan is read afresh, and the catalogue too; the engine gets the endpoint's map.
        QCOMPARE(f->backend.count("GET", "/user/plan-status"), 1);
        QCOMPARE(f->backend.count("GET", "/app/servers"), 1);
        QCOMPARE(f->engine.starts().size(), 1);
        const FakeVpnEngine::Start& started = f->engine.starts().first();
        QCOMPARE(started.host, QStringLiteral("s7.example.net"));
        QCOMPARE(started.port, 443);
        QCOMPARE(started.protocol, QStringLiteral("vless"));
        QCOMPARE(jsonText(started.map["uuid"]), QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811"));

        const Json start = f->bodies("/sessions/start").value(0);
        // Comparing the full text also fixes the key order and requires token and guest_id to be
        // sent as explicit nulls. The device id is taken from the request itself, so this check
        // covers its place in the body, not its value.
        QCOMPARE(dumpJson(start), QStringLiteral("{\"token\":null,\"guest_id\":null,\"device_id\":\"%1\","
                                                 "\"server_id\":7,\"vpn_type\":\"vless\",\"port\":443}")
                                      .arg(jsonText(start["device_id"])));

        Preferences& p = f->preferences;
        QCOMPARE(p.getInt("server_id"), std::optional<qint64>(7));
        QCOMPARE(p.getString("server_name"), std::optional<QString>("SG 1"));
        QCOMPARE(p.getString("server_flag"), std::optional<QString>(QString::fromUtf8("🇸🇬")));
        // Ports are stored as a list of strings, although the controller reports the connected
        // port as a number.
        QCOMPARE(p.getStringList("server_ports"), std::optional<QStringList>(QStringList{"443"}));
        QCOMPARE(p.getInt("last_connected_server_id"), std::optional<qint64>(7));
        QCOMPARE(p.getString("last_connected_region"), std::optional<QString>("Singapore"));
        QCOMPARE(p.getInt("connect_started_at"), std::optional<qint64>(startedAt));
        // These two flags are a pair: a successful connect sets them to false and true, and the
        // user's disconnect at the end of this test turns both round.
        QCOMPARE(p.getBool("manual_disconnect"), std::optional<bool>(false));
        QCOMPARE(p.getBool("auto_reconnect_eligible"), std::optional<bool>(true));
        QCOMPARE(p.getInt("active_session_id"), std::optional<qint64>(41));

        const QStringList lines = f->logger.captured();
        const QStringList expected = {
            "CONNECT BUTTON PRESSED",
            "CONNECTION START: SG 1 active VLESS endpoints=1",
            "CONNECTION START: selected endpoint=Main vless://s7.example.net:443 priority=1 "
            "fragment=false",
            "CONNECTION SUCCESS: SG 1 Main",
            "SESSION HEARTBEAT: baseline rx=1000 tx=500 uid_rx=-1 uid_tx=-1",
            "SESSION HEARTBEAT: tracking started session_id=41 server=7"};
        // Each search starts at the previous match, so other lines may stand between the expected
        // ones but their order is enforced. The check must follow at once, since a miss sets the
        // position to -1, which indexOf would take as the last line.
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = lines.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable("missing or out of order: " + line + "\n" + lines.join('\n')));
        }

        // The one-second timer runs from here.
        QVERIFY(f->tick(2));
        QCOMPARE(f->controller.connectedSeconds(), qint64(2));

        // The disconnect has to undo what belongs to the live connection, its start time and
        // session id, while the flags stay stored with new values.
        QVERIFY(f->disconnectNow());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QCOMPARE(f->engine.stops(), 1);
        QVERIFY(!p.contains("connect_started_at"));
        QVERIFY(!p.contains("active_session_id"));
        QCOMPARE(p.getBool("manual_disconnect"), std::optional<bool>(true));
        QCOMPARE(p.getBool("auto_reconnect_eligible"), std::optional<bool>(false));
        // No timer may outlive the connection; a leftover one would go on counting seconds or
        // reporting usage for a session that has ended.
        QCOMPARE(f->clock.pendingTimers(), 0);
    }

    // The cause column is a key that the test body compares to prepare the fakes, so it must match
    // there exactly; an unknown key would leave the normal setup in place and the connect would
    // succeed. The other columns are the final status and the last log line.
    void connectFailures_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plan unreachable")
            << "plan unreachable"
            << "Could not verify package status. Please check your connection and try again."
            << "VPN Error: Could not verify package status. Please check your connection and try again.";
        QTest::newRow("plan blocked") << "plan blocked"
                                      << "Device limit reached"
                                      << "VPN Error: Device limit reached";
        // An empty reason counts as no reason: the user sees the default sentence, not a blank
        // status.
        QTest::newRow("plan blocked, empty reason") << "plan blocked, empty reason"
                                                    << "Your plan cannot connect right now"
                                                    << "VPN Error: Your plan cannot connect right now";
        QTest::newRow("free plan")
            << "free plan"
            << "Windows app is available for paid users only. Please upgrade to Plus, Pro, or Ultra."
            << "VPN Error: Windows app is available for paid users only. Please upgrade to Plus, Pro, or "
               "Ultra.";
        QTest::newRow("catalogue unreachable") << "catalogue unreachable"
                                               << "Failed to load servers"
                                               << "VPN Error: Failed to load servers";
        QTest::newRow("nothing in the region")
            << "nothing in the region"
            << "No available server in selected region. Please try again later."
            << "VPN Error: No available server in selected region. Please try again later.";
        QTest::newRow("engine fails")
            << "engine fails"
            << "SG 1 Main: sing-box exited immediately. Run the app as Administrator."
            << "VPN Error: SG 1 Main: sing-box exited immediately. Run the app as Administrator.";
        // Status and log differ here. The status loses the first "Exception: " and keeps the later
        // one, giving "TUN busy, Exception: again", while the log keeps the engine's reason in
        // full.
        QTest::newRow("engine reason with Exception prefix")
            << "engine exception"
            << "SG 1 Main: TUN busy, Exception: again"
            << "VPN Error: SG 1 Main: Exception: TUN busy, Exception: again";
    }
    void connectFailures() {
        QFETCH(QString, cause);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        // The body is HTML and not JSON, so this row covers a reply that could not be read as a
        // plan even apart from its 502 code.
        if (cause == "plan unreachable")
            f->backend.on("GET", "/user/plan-status", FakeResponse::text("<html>down</html>", 502));
        if (cause == "plan blocked")
            f->servePlan(
                Fixture::plan("pro", {{"can_connect", false}, {"block_reason", "Device limit reached"}}));
        // Here can_connect is the number 0, where the row before uses false; both must be read as
        // a refusal.
        if (cause == "plan blocked, empty reason")
            f->servePlan(Fixture::plan("ultra", {{"can_connect", 0}, {"block_reason", ""}}));
        if (cause == "free plan")
            f->servePlan(Fixture::plan("free"));
        if (cause == "catalogue unreachable")
            f->backend.on("GET", "/app/servers", FakeResponse::json({{"success", false}}, 500));
        // The default selection belongs to Singapore, so a catalogue with a Japanese server alone
        // has nothing to fall back on: the connect fails and does not switch region.
        if (cause == "nothing in the region")
            f->serveCatalogue({Fixture::server(9, "JP 1", "Japan")});
        if (cause == "engine fails")
            f->engine.script({false});
        // The script makes the start fail, and the reason is what the controller then puts after
        // the server and endpoint names.
        if (cause == "engine exception") {
            f->engine.script({false});
            f->engine.setFailureReason("Exception: TUN busy, Exception: again");
        }
        f->traffic.setCounters(1000, 500);

        QVERIFY(f->connectFailing());
        QCOMPARE(f->controller.statusMessage(), status);
        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->controller.connectedProtocol(), QString());
        QCOMPARE(f->controller.connectedPort(), 0);
        QCOMPARE(f->controller.downloadSpeedText(), QStringLiteral("-- KB/s"));
        QCOMPARE(f->controller.selectedServerId(), qint64(0)); // the selection is unchanged
        // The error has to be the very last line, so nothing may be logged after the failure is
        // reported.
        QCOMPARE(f->logger.captured().last(), logged);
        // A session is opened after the tunnel is up and has settled, so none of these failures
        // may leave one on the backend.
        QCOMPARE(f->sessionStarts(), 0);
        QCOMPARE(f->engine.stops(), 0); // a failed start has already stopped whatever it began
        // Both keys describe a connection that worked; writing them earlier in the sequence would
        // leave false traces after a failure.
        QVERIFY(!f->preferences.contains("last_connected_server_id"));
        QVERIFY(!f->preferences.contains("connect_started_at"));
        QCOMPARE(f->clock.pendingTimers(), 0);
    }

    // The host shows which server and endpoint won: s4.example.net is the default endpoint of
    // server 4, and e3.example.net is the endpoint named E3.
    void serverAndEndpointChoice_data() {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<qint64>("chosen"); // -1: the built-in default server
        QTest::addColumn<qint64>("connectedTo");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("protocol");

        // The Japanese server has the best priority of the three, 0 against 1 and 2. Wherever it
        // appears and a Singapore server is expected, the row also proves that the region is
        // filtered before priorities are compared.
        const Json sgA = Fixture::server(4, "SG A", "Singapore", {{"priority_order", 1}});
        const Json sgB = Fixture::server(3, "SG B", "Singapore", {{"priority_order", 2}});
        const Json jp = Fixture::server(5, "JP", "Japan", {{"priority_order", 0}});
        QTest::newRow("built-in default: best of singapore")
            << catalogueText({sgB, sgA, jp}) << qint64(-1) << qint64(4) << "s4.example.net"
            << "vless";
        // The fallback ranking is not applied to a choice that can still connect: server 3 is kept
        // although server 4 has the better priority and server 3 has unknown health and 90 percent
        // load.
        QTest::newRow("a connectable choice is used as fetched")
            << catalogueText({sgA, with(sgB, {{"health_status", "unknown"}, {"load_percent", 90}})})
            << qint64(3) << qint64(3) << "s3.example.net"
            << "vless";
        // Server 4 is down, server 5 has priority 0 but lies in Japan, so server 3 with priority 2
        // is taken.
        QTest::newRow("choice down: best of its region")
            << catalogueText({with(sgA, {{"health_status", "down"}}), sgB, jp}) << qint64(4) << qint64(3)
            << "s3.example.net"
            << "vless";
        QTest::newRow("choice not active: best of its region")
            << catalogueText({with(sgA, {{"status", "maintenance"}}), sgB}) << qint64(4) << qint64(3)
            << "s3.example.net"
            << "vless";
        // The server itself is active here; its single endpoint is not, and that alone is enough
        // to make it unusable.
        QTest::newRow("choice without an active vless endpoint: best of its region")
            << catalogueText(
                   {with(sgA, {{"endpoints", {Fixture::endpoint("Old", 1, {{"is_active", false}})}}}), sgB})
            << qint64(4) << qint64(3) << "s3.example.net"
            << "vless";
        // Regions are matched without regard to case: the choice lies in "Asia" and finds server 5
        // in "ASIA". Server 3, moved to "Europe", is passed over.
        QTest::newRow("region before country")
            << catalogueText({with(sgA, {{"region", "Asia"}, {"health_status", "unhealthy"}}),
                              with(jp, {{"region", "ASIA"}}), with(sgB, {{"region", "Europe"}})})
            << qint64(4) << qint64(5) << "s5.example.net"
            << "vless";
        // Priority 5 (active, vless), 1 (inactive), 3 (active, capitals): only priority 3 is tried.
        QTest::newRow("first connectable endpoint by priority")
            << catalogueText({with(
                   sgA, {{"endpoints",
                          {Fixture::endpoint("E5", 5), Fixture::endpoint("E1", 1, {{"is_active", false}}),
                           Fixture::endpoint("E3", 3, {{"protocol", "VLESS"}})}}})})
            << qint64(4) << qint64(4) << "e3.example.net"
            << "VLESS";
    }
    void serverAndEndpointChoice() {
        QFETCH(QString, catalogue);
        QFETCH(qint64, chosen);
        QFETCH(qint64, connectedTo);
        QFETCH(QString, host);
        QFETCH(QString, protocol);
        const QList<Json> items = catalogueFrom(catalogue);
        f->serveCatalogue(items);
        // The chosen server is handed over as the catalogue describes it, even when it is down.
        // With -1 no id matches, so changeServer is not called and the built-in default stays
        // selected.
        for (const Json& item : items)
            if (item["id"] == Json(chosen))
                f->controller.changeServer(VpnServer::fromJson(item));

        QVERIFY(f->connectNow());
        // A fallback becomes the new selection: with 4 chosen and 3 connected, both the controller
        // and the stored server_id must say 3 afterwards.
        QCOMPARE(f->controller.selectedServerId(), connectedTo);
        QCOMPARE(f->engine.starts().size(), 1);
        QCOMPARE(f->engine.starts().first().host, host);
        // The protocol reaches the engine in the spelling of the catalogue, so "VLESS" stays in
        // capitals although it is matched as vless.
        QCOMPARE(f->engine.starts().first().protocol, protocol);
        QCOMPARE(f->preferences.getInt("server_id"), std::optional<qint64>(connectedTo));
    }

    // The rows show the order of the criteria: connectable first, then health, priority, load and
    // ping. In the rows that compare two criteria, the loser is better in the weaker one, so
    // swapping them would change the result.
    void defaultServerRanking_data() {
        QTest::addColumn<QString>("catalogue"); // "fail": the catalogue cannot be loaded
        QTest::addColumn<qint64>("selected");

        const auto s = [](qint64 id, Json extra) {
            return Fixture::server(id, QStringLiteral("S%1").arg(id), "Singapore", extra);
        };
        // Server 3 wins with the worst stated priority, 9, because its health is "healthy"; the
        // empty health of server 2 puts it in the middle group.
        QTest::newRow("healthy, then unknown or empty, then anything else")
            << catalogueText({s(1, {{"health_status", "degraded"}}),
                              s(2, {{"health_status", ""}, {"priority_order", 5}}),
                              s(3, {{"health_status", "healthy"}, {"priority_order", 9}})})
            << qint64(3);
        QTest::newRow("empty health before another word")
            << catalogueText({s(1, {{"health_status", "degraded"}}),
                              s(2, {{"health_status", ""}, {"priority_order", 5}})})
            << qint64(2);
        // Priority 1 with 90 percent load beats priority 2 with no load at all.
        QTest::newRow("priority before load")
            << catalogueText({s(1, {{"priority_order", 2}, {"load_percent", 0}}),
                              s(2, {{"priority_order", 1}, {"load_percent", 90}})})
            << qint64(2);
        // A load of 10 beats a load of 20, although the server with 20 reports a ping of 5 ms.
        QTest::newRow("load before ping")
            << catalogueText({s(1, {{"load_percent", 20}, {"ping", "5 ms"}}), s(2, {{"load_percent", 10}})})
            << qint64(2);
        // "-- ms" holds no number and must rank behind a measured ping, not ahead of it as if it
        // were zero.
        QTest::newRow("ping: 35 ms before none")
            << catalogueText({s(1, {{"ping", "-- ms"}}), s(2, {{"ping", "35 ms"}})}) << qint64(2);
        QTest::newRow("connectable servers only")
            << catalogueText({s(1, {{"status", "OFFLINE"}, {"priority_order", 0}}),
                              s(2, {{"health_status", "unknown"}})})
            << qint64(2);
        // When nothing can connect, the ranking runs over the whole list instead of giving up.
        // Server 2 wins with priority 5 against 0, since health comes before priority and server 1
        // is down.
        QTest::newRow("none connectable: ranked all the same")
            << catalogueText({s(1, {{"health_status", "down"}, {"priority_order", 0}}),
                              s(2, {{"status", "OFFLINE"}, {"priority_order", 5}})})
            << qint64(2);
        // Id 0 is the built-in server, so 0 in this column means that no catalogue server was
        // selected.
        QTest::newRow("empty catalogue keeps the built-in server") << catalogueText({}) << qint64(0);
        QTest::newRow("catalogue failure keeps the built-in server") << "fail" << qint64(0);
    }
    void defaultServerRanking() {
        QFETCH(QString, catalogue);
        QFETCH(qint64, selected);
        if (catalogue == "fail")
            f->backend.on("GET", "/app/servers", FakeResponse::json({{"success", false}}, 503));
        else
            f->serveCatalogue(catalogueFrom(catalogue));

        run(f->controller.loadDefaultServer());
        QCOMPARE(f->controller.selectedServerId(), selected);
        // The built-in server is not written to the preferences: the key must be absent, which is
        // different from a stored 0.
        QCOMPARE(f->preferences.getInt("server_id"),
                 selected ? std::optional<qint64>(selected) : std::nullopt);
        // Comparing two booleans checks both directions: the error is logged when the catalogue
        // fails, and an empty catalogue does not count as an error.
        QCOMPARE(f->logged("LOAD DEFAULT SERVER ERROR: Failed to load servers"), catalogue == "fail");
        if (selected == 0)
            QCOMPARE(f->controller.selectedServerName(), QStringLiteral("Singapore"));
    }

    // The power button offers disconnect while a connect is still waiting; the disconnect wins.
    void disconnectDuringConnect_data() {
        QTest::addColumn<QString>("waitingFor");
        QTest::addColumn<int>("engineStops"); // the disconnect's own stop, plus one for a tunnel that came up
        QTest::addColumn<int>("sessionStarts"); // a session opened meanwhile is ended at once
        QTest::newRow("plan") << "plan" << 1 << 0;
        // The disconnect stops the engine while the start is still running. The start then
        // finishes and brings a tunnel up, so the connect sequence has to stop it again, which
        // makes two.
        QTest::newRow("engine start") << "engine" << 2 << 0;
        QTest::newRow("settle wait") << "settle" << 1 << 0;
        // The request is already out when the user disconnects, so the backend opens a session
        // that the finished disconnect knew nothing of; the connect sequence has to end it when
        // the reply arrives.
        QTest::newRow("session start") << "session" << 1 << 1;
    }
    void disconnectDuringConnect() {
        QFETCH(QString, waitingFor);
        QFETCH(int, engineStops);
        QFETCH(int, sessionStarts);
        // A held reply keeps the connect waiting at this request until releaseHeld is called
        // further down.
        if (waitingFor == "plan") {
            f->backend.enqueue("GET", "/user/plan-status",
                               FakeResponse::heldUntilReleased(
                              FakeResponse::json({{"success", true}, {"plan_status", Fixture::plan("pro")}})));
        }
        if (waitingFor == "engine")
            f->engine.setConnectDelay(3s);
        // Id 77 is not one the fake backend gives out by itself in these tests, so seeing it in
        // the end request proves that the late reply was read.
        if (waitingFor == "session") {
            f->backend.enqueue(
                "POST", "/sessions/start",
                FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}, {"session_id", 77}})));
        }

        // The operation is started and left running, unlike with connectNow, so the test can act
        // in the middle of it.
        auto connecting = start(f->controller.connect());
        // Each branch waits until the connect has truly reached its stage. Without this the
        // disconnect could arrive earlier, and the row would test another case than its name says.
        if (waitingFor == "plan")
            QTRY_COMPARE(f->backend.count("GET", "/user/plan-status"), 1);
        if (waitingFor == "engine")
            QVERIFY(f->waitForWait(3s));
        // The controller already counts as connected during the settle wait, before any session
        // exists, so the disconnect here meets a live tunnel without a session.
        if (waitingFor == "settle" || waitingFor == "session") {
            QVERIFY(f->waitForWait(VpnController::kSettleWait));
            QVERIFY(f->controller.isConnected());
        }
        if (waitingFor == "session") {
            f->clock.advance(VpnController::kSettleWait);
            QTRY_COMPARE(f->sessionStarts(), 1);
        }

        // This disconnect completes while the connect still hangs; it may not depend on the older
        // operation ending first.
        QVERIFY(f->disconnectNow());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        f->backend.releaseHeld();
        f->clock.advance(3s); // whatever the sequence waited for ends now
        // The cancelled sequence must run to its end by itself. The checks below repeat the status
        // because a late step of that sequence could overwrite "Disconnected".
        QVERIFY(connecting->wait());
        QVERIFY(f->settle(0));

        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        QCOMPARE(f->controller.connectedEndpointName(), QString());
        QVERIFY(!f->engine.isRunning());
        QCOMPARE(f->engine.stops(), engineStops);
        QCOMPARE(f->sessionStarts(), sessionStarts);
        // The end reason is the user's, although the request is sent by the cancelled connect and
        // not by the disconnect.
        QCOMPARE(f->endReasons(), sessionStarts ? QStringList{"user_disconnect"} : QStringList{});
        if (sessionStarts)
            QCOMPARE(jsonText(f->bodies("/sessions/end").first()["session_id"]), QStringLiteral("77"));
        QVERIFY(!f->controller.activeSessionId());
        QVERIFY(!f->preferences.contains("active_session_id"));
        QVERIFY(!f->preferences.contains("connect_started_at"));
        QVERIFY(f->logged("CONNECT CANCELLED: the connection was ended or replaced while connecting"));
        QCOMPARE(f->clock.pendingTimers(), 0); // no connection timer

        // The next connect is a normal one.
        f->engine.setConnectDelay(0ms);
        f->backend.on("GET", "/user/plan-status",
                      FakeResponse::json({{"success", true}, {"plan_status", Fixture::plan("pro")}}));
        QVERIFY(f->connectNow());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
    }

    // The user disconnects, the backend is slow to end the session (every try fails, with pauses
    // between), and the user connects again meanwhile: the old disconnect must not stop the new
    // tunnel, and nothing may claim the old tunnel while it is on its way out.
    void connectWhileAnOlderDisconnectEndsItsSession() {
        QVERIFY(f->connectNow());
        // A lasting 503 keeps the old disconnect in its retries: three tries in all, with pauses
        // of 500 ms and 1 s between them.
        f->backend.on("POST", "/sessions/end", FakeResponse::json({{"success", false}}, 503));
        auto disconnecting = start(f->controller.disconnect());
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));

        // The old tunnel still runs until the disconnect stops it: a state check leaves it alone.
        run(f->controller.syncNativeVpnState());
        QVERIFY(!f->controller.isConnected());
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));

        auto connecting = start(f->controller.connect());
        // The second engine start happens while the old disconnect is still between tries and has
        // not yet stopped the first tunnel.
        QTRY_COMPARE(f->engine.starts().size(), 2);
        // The second try of the session end and the new connection's settle wait are both due.
        QVERIFY(f->settle(2));
        // This one step ends both the retry pause and the settle wait, since the connect finishes
        // without a further advance. The test therefore needs a settle wait of at most 500 ms.
        f->clock.advance(500ms);
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 2);
        QVERIFY(connecting->wait());
        QVERIFY(f->settle(2)); // the third try's pause and the new connection's timer
        f->clock.advance(1s);
        QVERIFY(disconnecting->wait());
        // One timer is left, that of the new connection; the old disconnect gives up after its
        // third try and schedules nothing more.
        QVERIFY(f->settle(1));

        QCOMPARE(f->backend.count("POST", "/sessions/end"), 3);
        QVERIFY(f->controller.isConnected());
        QVERIFY(f->engine.isRunning());
        QCOMPARE(f->engine.stops(), 0); // the new start replaced the old tunnel
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Connected via Main"));
        run(f->controller.syncNativeVpnState());
        QVERIFY(f->controller.isConnected());
        // The failed end of session 41 may not clear or replace the id of session 42, which was
        // opened in between.
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));
    }

    // The old disconnect's last report is still on its way when the new connection opens its
    // session: the old disconnect ends its own session, and leaves the new one alone.
    void olderDisconnectEndsItsOwnSessionOnly() {
        QVERIFY(f->connectNow());
        // The counters stand 700 bytes above the baseline of 1000, which gives the disconnect a
        // last usage report to send.
        f->traffic.setCounters(1000 + 700, 500);
        f->backend.on("POST", "/sessions/usage",
                      FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        auto disconnecting = start(f->controller.disconnect());
        QTRY_COMPARE(f->backend.heldCount(), 1);

        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(VpnController::kSettleWait, 1)); // the report's time-out runs too
        // Advancing by the settle wait alone lets the new connection open its session while the
        // report's time-out is still running.
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));

        // By now the active session is 42. The old disconnect must have kept id 41 for itself;
        // reading the active id at this point would end the wrong session.
        f->backend.releaseHeld();
        QVERIFY(disconnecting->wait());
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});
        QCOMPARE(jsonText(f->bodies("/sessions/end").first()["session_id"]), QStringLiteral("41"));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));
        QCOMPARE(f->preferences.getInt("active_session_id"), std::optional<qint64>(42));
        QVERIFY(f->engine.isRunning());
    }

    // The old disconnect's last report is still reading the counters when the new connection opens
    // its session: that report still goes out, for the old session and from its own baseline, and
    // the new session keeps a baseline of its own.
    void olderDisconnectsLastReportOutlivesTheNewSessionsOpening() {
        QVERIFY(f->connectNow());
        // The delay is meant for the old disconnect's reading alone. It is set back to zero as
        // soon as that reading is in flight, so the new connection reads its baseline without
        // waiting.
        f->traffic.setDelay(10s);
        auto disconnecting = start(f->controller.disconnect());
        QTRY_COMPARE(f->traffic.inFlight(), 1);
        f->traffic.setDelay(0ms);
        // Changed while the old reading is under way, which sees the new values when it ends: 1700
        // - 1000 gives the 700 bytes expected below. The new session opens at 1700.
        f->traffic.setCounters(1000 + 700, 500);

        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(VpnController::kSettleWait, 1)); // the old reading's 10 s run too
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QCOMPARE(f->controller.activeSessionId(), std::optional<qint64>(42));

        // The settle wait has already used part of the 10 s, so this is the exact rest that
        // completes the old reading.
        f->clock.advance(10s - VpnController::kSettleWait);
        QVERIFY(disconnecting->wait());
        const QList<Json> reports = f->usageReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(jsonText(reports.first()["session_id"]), QStringLiteral("41"));
        QCOMPARE(jsonText(reports.first()["total_bytes"]), QStringLiteral("700"));
        QCOMPARE(jsonText(f->bodies("/sessions/end").first()["session_id"]), QStringLiteral("41"));
        QCOMPARE(f->endReasons(), QStringList{"user_disconnect"});

        // The new session counts from the counters it opened with, not from the old baseline.
        f->traffic.setCounters(1700 + 300, 500);
        QVERIFY(f->tick(30));
        QCOMPARE(f->usageReports().size(), 2);
        QCOMPARE(jsonText(f->usageReports().last()["session_id"]), QStringLiteral("42"));
        QCOMPARE(jsonText(f->usageReports().last()["total_bytes"]), QStringLiteral("300"));
        QVERIFY(f->controller.isConnected());
    }

    // A stop already under way when a new connect reaches the engine is waited for: the new
    // tunnel starts after it, never under it.
    void engineStartWaitsForAStopUnderWay() {
        f->engine.setDisconnectDelay(2s);
        QVERIFY(f->connectNow());
        auto disconnecting = start(f->controller.disconnect());
        QVERIFY(f->waitForWait(2s));
        // The first connection logged the same start line that is awaited below; without clearing,
        // that wait would be satisfied at once by the old entry.
        f->logger.clearCaptured();
        auto connecting = start(f->controller.connect());
        QTRY_VERIFY(f->logged("CONNECTION START: SG 1 active VLESS endpoints=1"));
        // The new connect has passed its plan and catalogue steps, yet the engine has still seen
        // one start: it is held back by the stop alone.
        QCOMPARE(f->engine.starts().size(), 1);
        f->clock.advance(2s);
        QVERIFY(disconnecting->wait());
        QTRY_COMPARE(f->engine.starts().size(), 2);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
        QVERIFY(f->engine.isRunning());
        // The new connect waits for the running stop and adds none of its own.
        QCOMPARE(f->engine.stops(), 1);
    }

    // A connect ended while sing-box still starts, and a new connect at once: the new start waits
    // for the old one to end, so two copies of sing-box never start side by side.
    void engineStartWaitsForAStartUnderWay() {
        f->engine.setConnectDelay(3s);
        auto first = start(f->controller.connect());
        QVERIFY(f->waitForWait(3s));
        // The disconnect returns although the engine's start still has its 3 s to run.
        QVERIFY(f->disconnectNow());
        auto second = start(f->controller.connect());
        // The log is not cleared in this test, so the second connect is recognised by the line
        // appearing twice.
        QTRY_COMPARE(f->logger.captured().count("CONNECTION START: SG 1 active VLESS endpoints=1"), 2);
        QCOMPARE(f->engine.starts().size(), 1);
        f->clock.advance(3s);
        QVERIFY(first->wait());
        QTRY_COMPARE(f->engine.starts().size(), 2);
        // The second start begins its own 3 s once the first has ended, so the clock has to move
        // by another full delay.
        f->clock.advance(3s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(second->wait());
        QVERIFY(f->controller.isConnected());
        QVERIFY(f->engine.isRunning());
    }

    // The second call is logged as a button press but returns at once, without the clock moving,
    // and leads to no second plan request or engine start. The first call goes on undisturbed.
    void connectWhileConnectingDoesNothing() {
        f->engine.setConnectDelay(3s);
        auto first = start(f->controller.connect());
        QVERIFY(f->waitForWait(3s));
        auto second = start(f->controller.connect());
        QVERIFY(second->wait());
        QCOMPARE(f->logger.capturedStartingWith("CONNECT BUTTON PRESSED").size(), 2);
        QCOMPARE(f->backend.count("GET", "/user/plan-status"), 1);
        f->clock.advance(3s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(first->wait());
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->engine.starts().size(), 1);
    }

    // The engine is stopped even when the controller knows of no connection. With no session open,
    // neither usage nor an end is sent to the backend.
    void disconnectWhenNeverConnectedStillStopsTheEngine() {
        QVERIFY(f->disconnectNow());
        QCOMPARE(f->engine.stops(), 1);
        QCOMPARE(f->backend.count("POST", "/sessions/usage"), 0);
        QCOMPARE(f->backend.count("POST", "/sessions/end"), 0);
        QCOMPARE(f->statuses, QStringList{"Disconnected"});
    }

    void changingServers() {
        // Both servers must be in the catalogue, because a connect reads it afresh and looks for
        // the selected server there.
        f->serveCatalogue({Fixture::singaporeServer(), Fixture::server(9, "JP 1", "Japan")});
        QVERIFY(f->connectNow());
        const VpnServer japan = VpnServer::fromJson(Fixture::server(9, "JP 1", "Japan"));

        // A plain change selects and stores, and leaves the tunnel where it is.
        f->controller.changeServer(japan);
        QCOMPARE(f->controller.selectedServerId(), qint64(9));
        QCOMPARE(f->preferences.getString("server_name"), std::optional<QString>("JP 1"));
        QCOMPARE(f->preferences.getString("server_country"), std::optional<QString>("Japan"));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->engine.starts().size(), 1);
        QCOMPARE(f->engine.stops(), 0);

        // Changing and reconnecting replaces the connection, and its session, with "network_change".
        auto changing =
            start(f->controller.changeServerAndReconnect(VpnServer::fromJson(Fixture::singaporeServer())));
        // The change waits here in the settle phase of its second connection; by then the old
        // tunnel and session have been closed.
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(changing->wait());
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->controller.selectedServerId(), qint64(7));
        QCOMPARE(f->endReasons(), QStringList{"network_change"});
        // Unlike a connect that overtakes a disconnect, a change of server stops the old tunnel
        // first and then starts the new one.
        QCOMPARE(f->engine.stops(), 1);
        QCOMPARE(f->engine.starts().size(), 2);
        QCOMPARE(f->sessionStarts(), 2);
        // Closing for a change of server does not count as the user's own disconnect, so the
        // manual flag must stay false.
        QVERIFY(!f->controller.manualDisconnect());
    }

    // The user's disconnect while the old connection closes for a change of server: the server is
    // changed, and nothing connects afterwards.
    void disconnectDuringAChangeOfServerStaysDisconnected() {
        QVERIFY(f->connectNow());
        f->backend.on("POST", "/sessions/end",
                      FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        auto changing =
            start(f->controller.changeServerAndReconnect(VpnServer::fromJson(Fixture::singaporeServer())));
        // Waiting for the end request makes sure the change is already closing the old connection
        // when the user's disconnect arrives.
        QTRY_COMPARE(f->backend.count("POST", "/sessions/end"), 1);
        auto userDisconnect = start(f->controller.disconnect(true));
        f->backend.releaseHeld();
        QVERIFY(changing->wait());
        QVERIFY(userDisconnect->wait());
        QVERIFY(f->settle(0)); // nothing left to start a tunnel later

        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->controller.selectedServerId(), qint64(7));
        // One start and one session mean the second half of the change, its reconnect, was dropped
        // and not merely undone afterwards.
        QCOMPARE(f->engine.starts().size(), 1);
        QCOMPARE(f->sessionStarts(), 1);
    }
};

// Runs the tests with a core application and no GUI, which still gives them an event loop. The moc
// file is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(VpnControllerConnectTest)
#include "tst_vpn_controller_connect.moc"
