/*
 * Checks how the server catalogue is fetched, parsed, cached and logged, from the raw JSON answer
 * to the VpnServer and VpnEndpoint values. Repository tests set the answer for GET /app/servers,
 * run getServers to its end, then compare the result, the number of requests or the captured log.
 * Rules for single items are checked by calling fromJson directly, without a request. init
 * rebuilds the backend, clock, logger, client and repository each time, so one test's cache and
 * log lines do not reach the next. Cache age and time-out are tested by advancing the virtual
 * clock instead of waiting.
 */
#include "core/logger.h"
#include "models/vpn_server.h"
#include "services/api_client.h"
#include "services/server_repository.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Sparse and malformed items, as a careless backend might send them.
const char* const kCatalogue = R"({
  "success": true,
  "servers": [
    {},
    {
      "id": "12", "server_name": "Bangkok 1", "country": "Thailand", "host": "bkk.example.net",
      "ip": "203.0.113.7", "is_premium": 1, "premium": true,
      "vpn_types": ["vless", "", 5], "ports": [443, "8443", "x", 80.0],
      "priority_order": 2.9, "status": "MAINTENANCE", "load_percent": "37", "online_users": null,
      "health_status": "healthy", "ping": 12,
      "config_hysteria2": [1], "config_tuic": "  ",
      "endpoints": [
        {"label": "third", "priority_order": 3},
        {"label": "last"},
        "not an endpoint",
        {"label": "first", "priority_order": "1"},
        {"label": "second", "priority_order": 3}
      ]
    }
  ]
})";

// The catalogue above with object values given as JSON text.
QString catalogue() {
    // Parsing first lets the two config values be set as plain C++ strings. dumpJson then escapes
    // their quotes, so each arrives as JSON text inside a JSON string.
    Json json = parseJson(QString::fromUtf8(kCatalogue));
    json["servers"][1]["config_vless"] = "{\"flow\":\"xtls-rprx-vision\"}";
    // Opens like an object but does not parse; the server must still be read, with this one config
    // left out.
    json["servers"][1]["config_trojan"] = "{not json";
    return dumpJson(json);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named like another
// plus _data supplies its rows.
class ServerRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ServerRepository> repository;

    // A later call replaces the earlier answer, which the cache test uses to tell a fresh fetch
    // from a cached list.
    void serve(const QString& catalogue) {
        backend->on("GET", "/app/servers", FakeResponse::text(catalogue.toUtf8(), 200, "application/json"));
    }

private slots:
    // Runs before each test and again before each data row. The backend must exist before its
    // baseUrl is read, and the clock before the logger and client that are built on it. Capture
    // has to be on for the tests that read captured().
    void init() {
        backend = std::make_unique<FakeBackend>();
        clock = std::make_unique<FakeClock>();
        logger = std::make_unique<Logger>(*clock);
        logger->setCapture(true);
        api = std::make_unique<ApiClient>(backend->baseUrl(), *clock);
        repository = std::make_unique<ServerRepository>(*api, *clock, *logger);
    }

    // A bad field costs only that field: both items stay in the list, even the empty object.
    void sparseAndMalformedItemsTakeTheirDefaults() {
        serve(catalogue());
        const QList<VpnServer> servers = run(repository->getServers());
        QCOMPARE(servers.size(), 2);

        const VpnServer& empty = servers[0];
        // Ties the parser's defaults to the member defaults of VpnServer: changing one without the
        // other fails here. The next three checks pin some of the actual values.
        QCOMPARE(empty, VpnServer());
        QCOMPARE(empty.serverName, QStringLiteral("Unknown Server"));
        QCOMPARE(empty.region, QStringLiteral("-"));
        QCOMPARE(empty.flag, QStringLiteral("🌐"));

        const VpnServer& bkk = servers[1];
        // Text holding a number is read as that number, here "12" and further down "37" for the
        // load.
        QCOMPARE(bkk.id, 12);
        QCOMPARE(bkk.region, QStringLiteral("Thailand")); // falls back to the country
        QCOMPARE(bkk.flag, QStringLiteral("🇹🇭"));
        QCOMPARE(bkk.isPremium, true); // "premium": true, although "is_premium" is 1
        // The empty text is dropped, while the number 5 is kept as text.
        QCOMPARE(bkk.vpnTypes, QStringList({"vless", "5"}));
        // "x" is dropped, and so is 80.0, because it is a fractional number in JSON. A single
        // endpoint port is read differently: there 80.9 is cut to 80.
        QCOMPARE(bkk.ports, QList<qint64>({443, 8443}));
        // Cut, not rounded: 2.9 gives 2.
        QCOMPARE(bkk.priorityOrder, 2);
        QCOMPARE(bkk.status, QStringLiteral("MAINTENANCE"));
        QCOMPARE(bkk.loadPercent, 37);
        // An explicit null ends up as zero, like a missing value.
        QCOMPARE(bkk.onlineUsers, 0);
        QCOMPARE(bkk.healthStatus, QStringLiteral("healthy"));
        QCOMPARE(bkk.ping, QStringLiteral("12"));
        // The config was sent as text, so this holds only if that text was parsed into an object.
        QVERIFY(bkk.configVless);
        QCOMPARE(dumpJson(*bkk.configVless), QStringLiteral(R"({"flow":"xtls-rprx-vision"})"));
        // Broken JSON text, an array and blank text each leave the config unset instead of failing
        // the server.
        QVERIFY(!bkk.configTrojan);
        QVERIFY(!bkk.configHysteria2);
        QVERIFY(!bkk.configTuic);

        // The plain string among the five entries is skipped, leaving four. "third" and "second"
        // both have priority 3, so the sort must be stable to keep "third" ahead; the text "1"
        // counts as the number 1 and puts "first" in front.
        QStringList order;
        for (const VpnEndpoint& endpoint : bkk.endpoints)
            order << endpoint.label;
        // By priority, equal priorities in response order, a missing one last (999).
        QCOMPARE(order, QStringList({"first", "third", "second", "last"}));
    }

    // Stricter than the endpoint's fragment flag, where the number 1 does switch it on.
    void isPremiumNeedsTheLiteralTrue() {
        QCOMPARE(VpnServer::fromJson(Json{{"is_premium", 1}}).isPremium, false);
        QCOMPARE(VpnServer::fromJson(Json{{"is_premium", "true"}}).isPremium, false);
        QCOMPARE(VpnServer::fromJson(Json{{"is_premium", true}}).isPremium, true);
    }

    // Each row gives the endpoint as JSON, the key to look up in the table built by
    // endpointFields, and the value as text, so that numbers, flags and optional texts share one
    // comparison.
    void endpointFields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The order is protocol, network, security, fingerprint, spiderX, port, active, priority,
        // fragment. The final 999 is what sorts an endpoint without a priority behind those with
        // lower numbers.
        QTest::newRow("defaults") << "{}"
                                  << "summary"
                                  << "vless|tcp|reality|chrome|/|443|true|999|false";
        QTest::newRow("port as text") << R"({"port": "8443"})"
                                      << "port"
                                      << "8443";
        QTest::newRow("port with fraction") << R"({"port": 80.9})"
                                            << "port"
                                            << "80";
        QTest::newRow("port not a number") << R"({"port": "x"})"
                                           << "port"
                                           << "443";
        QTest::newRow("camel key wins") << R"({"public_key": "b", "publicKey": "a"})"
                                        << "publicKey"
                                        << "a";
        QTest::newRow("snake key") << R"({"short_id": 12})"
                                   << "shortId"
                                   << "12";
        // A null under the camel key counts as absent, so the lookup goes on to the snake key.
        QTest::newRow("null falls to snake") << R"({"spiderX": null, "spider_x": "/x"})"
                                             << "spiderX"
                                             << "/x";
        // "yes" is not among the texts read as true, so the flag stays off; the next row shows
        // that the number 1 is accepted.
        QTest::newRow("fragment enabled yes") << R"({"fragment": {"enabled": "yes"}})"
                                              << "fragmentEnabled"
                                              << "false";
        QTest::newRow("fragment enabled 1") << R"({"fragment": {"enabled": 1}})"
                                            << "fragmentEnabled"
                                            << "true";
        // The flat key beats the nested object even when they disagree, and its text is read
        // without regard to case.
        QTest::newRow("flat fragment flag")
            << R"({"fragment_enabled": "TRUE", "fragment": {"enabled": false}})"
            << "fragmentEnabled"
            << "true";
        // The fragment is a string containing JSON here. Unlike config, it is not parsed, so its
        // "enabled" has no effect.
        QTest::newRow("fragment not an object") << "{\"fragment\": \"{\\\"enabled\\\": true}\"}"
                                                << "fragmentEnabled"
                                                << "false";
        // The number 100 becomes text, since the length may also be a range such as "1-2".
        QTest::newRow("flat fragment length first")
            << R"({"fragment_length": 100, "fragment": {"length": "1-2"}})"
            << "fragmentLength"
            << "100";
        QTest::newRow("nested fragment length") << R"({"fragment": {"length": "1-2"}})"
                                                << "fragmentLength"
                                                << "1-2";
        // The space after the colon disappears because the text is parsed and then written out
        // again in compact form.
        QTest::newRow("config as text") << "{\"config\": \"{\\\"a\\\": 1}\"}"
                                        << "config"
                                        << R"({"a":1})";
        QTest::newRow("config_json when config absent") << R"({"config_json": {"b": 2}})"
                                                        << "config"
                                                        << R"({"b":2})";
        QTest::newRow("inactive by text") << R"({"is_active": "False"})"
                                          << "isActive"
                                          << "false";
        // Text that means neither true nor false leaves the default, which is active.
        QTest::newRow("unknown activity text") << R"({"is_active": "maybe"})"
                                               << "isActive"
                                               << "true";
    }
    void endpointFields() {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const VpnEndpoint e = VpnEndpoint::fromJson(parseJson(json));
        // The whole table is built for each row and one entry is picked. Unset optionals show as
        // "<absent>", which keeps them apart from empty text. A mistyped field name yields an
        // empty string and fails the row, as no row expects one.
        const QHash<QString, QString> fields = {
            {"summary", QStringList{e.protocol, e.network, e.security, e.fingerprint, e.spiderX,
                                    QString::number(e.port), e.isActive ? "true" : "false",
                                    QString::number(e.priorityOrder), e.fragmentEnabled ? "true" : "false"}
                            .join('|')},
            {"port", QString::number(e.port)},
            {"publicKey", e.publicKey.value_or("<absent>")},
            {"shortId", e.shortId.value_or("<absent>")},
            {"spiderX", e.spiderX},
            {"fragmentEnabled", e.fragmentEnabled ? "true" : "false"},
            {"fragmentLength", e.fragmentLength.value_or("<absent>")},
            {"config", e.config ? dumpJson(*e.config) : "<absent>"},
            {"isActive", e.isActive ? "true" : "false"},
        };
        QCOMPARE(fields.value(field), expected);
    }

    void displayName() {
        // A label of blanks counts as missing, so the name is made from protocol and port.
        VpnEndpoint e = VpnEndpoint::fromJson(Json{{"protocol", "trojan"}, {"port", 8443}, {"label", "  "}});
        QCOMPARE(e.displayName(), QStringLiteral("trojan:8443"));
        // Blanks matter only for deciding whether the label is empty; a usable label is returned
        // untrimmed.
        e.label = QStringLiteral(" Fast ");
        QCOMPARE(e.displayName(), QStringLiteral(" Fast "));
    }

    // The map starts from the nested config, and the endpoint's own fields are then written over
    // it. Keys from config keep their place at the front, so port, extra, host and sni lead the
    // output. "port":"x" becomes 8443 and "old" becomes "h.example". The sni text is overwritten
    // with null because the endpoint has none, so only "extra" survives unchanged.
    void configMapOverlaysEndpointFields() {
        const VpnEndpoint e = VpnEndpoint::fromJson(parseJson(QStringLiteral(R"({
            "host": "h.example", "port": "8443", "uuid": "u-1", "fragment": {"enabled": 1, "packets": "1-3"},
            "config": {"port": "x", "extra": {"k": [1]}, "host": "old", "sni": "kept?"}
        })")));
        QCOMPARE(dumpJson(e.toConfigMap()),
                 QStringLiteral(R"({"port":8443,"extra":{"k":[1]},"host":"h.example","sni":null,"ip":"",)"
                                R"("label":"","uuid":"u-1","flow":null,"network":"tcp","security":"reality",)"
                                R"("publicKey":null,"shortId":null,"fingerprint":"chrome","spiderX":"/",)"
                                R"("fragment_enabled":true,"fragment_length":null,"fragment_interval":null,)"
                                R"("fragment_packets":"1-3"})"));
        // Without a config the map holds just the endpoint's keys, with unset ones present as
        // null; the map above has one more, "extra".
        QCOMPARE(VpnEndpoint().toConfigMap().size(), size_t(17));
    }

    void countryFlag_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("flag");
        QTest::newRow("singapore") << "Singapore"
                                   << "🇸🇬";
        QTest::newRow("case") << "JAPAN"
                              << "🇯🇵";
        QTest::newRow("south korea") << "South Korea"
                                     << "🇰🇷";
        QTest::newRow("usa") << "USA"
                             << "🇺🇸";
        QTest::newRow("united states") << "United States"
                                       << "🇺🇸";
        // "Ukraine" contains "uk", so the substring match gives the British flag. The row pins
        // this result.
        QTest::newRow("ukraine by substring") << "Ukraine"
                                              << "🇬🇧";
        QTest::newRow("first match wins") << "Thailand-Japan"
                                          << "🇹🇭";
        // "Russia" contains "us", so matching the United States on those two letters alone would
        // break this row.
        QTest::newRow("russia") << "Russia"
                                << "🌐";
        QTest::newRow("none") << "-"
                              << "🌐";
    }
    void countryFlag() {
        QFETCH(QString, country);
        QFETCH(QString, flag);
        QCOMPARE(VpnServer::countryFlag(country), flag);
    }

    // Putting the old ping back lets a single equality check cover the other compared fields.
    void copyWithReplacesOnlyThePing() {
        const VpnServer server = VpnServer::fromJson(parseJson(catalogue())["servers"][1]);
        VpnServer copy = server.copyWith(QStringLiteral("42 ms"));
        QCOMPARE(copy.ping, QStringLiteral("42 ms"));
        copy.ping = server.ping;
        QCOMPARE(copy, server);
    }

    void logLines() {
        serve(QStringLiteral(R"({"success": true, "servers": [
            {"server_name": "Tokyo", "vpn_types": ["vless", "trojan"], "region": "Asia", "load_percent": 5,
             "endpoints": [{"host": "t.example", "port": 443, "priority_order": 2, "fragment_enabled": true},
                           {"label": "Main", "protocol": "vless", "is_active": false}]}]})"));
        run(repository->getServers());
        // Comparing the full list also fixes the order: request, status, count, the endpoints,
        // their total, then the server's summary. The first endpoint has no label and is named
        // vless:443 from the default protocol; Main has neither host nor port, hence ":443".
        QCOMPARE(logger->captured(),
                 QStringList({
                     "SERVER LOAD: GET " + backend->baseUrl() + "/app/servers",
                     "SERVER LOAD: status=200",
                     "SERVER LOAD: received 1 servers",
                     "ENDPOINT PARSE: vless:443 protocol=vless host=t.example:443 active=true priority=2 "
                     "fragment=true",
                     "ENDPOINT PARSE: Main protocol=vless host=:443 active=false priority=999 fragment=false",
                     "ENDPOINT PARSE: Tokyo endpoints=2",
                     "SERVER LOAD: Tokyo endpoints=2 types=vless,trojan status=ACTIVE region=Asia load=5",
                 }));
        QVERIFY(!backend->requests().last().hasHeader("Authorization"));
        QVERIFY(!backend->requests().last().hasHeader("Content-Type"));
    }

    // The parse writes its lines in one go; all of them reach the file, in order, stamped in UTC.
    void logLinesReachTheLogFile() {
        QTemporaryDir dir;
        // The new temporary directory has no logs folder, so openFile must create it for this to
        // succeed.
        QVERIFY(logger->openFile(dir.filePath("logs/morvane-vpn.log")));
        serve(catalogue());
        run(repository->getServers());
        // A single line written after the parse must land behind the whole batch.
        logger->log(QStringLiteral("AFTER"));

        QFile file(dir.filePath("logs/morvane-vpn.log"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), logger->captured().size());
        for (QString& line : lines) {
            QVERIFY2(line.startsWith("2026-01-01T00:00:00.000Z "), qPrintable(line));
            // Removes the 24 characters of the time stamp and the space after it, leaving the text
            // as captured.
            line.remove(0, 25);
        }
        QCOMPARE(lines, logger->captured());
    }

    void cacheWindowInVirtualTime() {
        serve(R"({"success": true, "servers": [{"server_name": "A"}]})");
        const QList<VpnServer> first = run(repository->getServers());
        QCOMPARE(backend->count("GET", "/app/servers"), 1);

        serve(R"({"success": true, "servers": [{"server_name": "B"}]})");
        // One millisecond short of the 60-second window, so the list is still served from the
        // cache although the backend would now answer "B".
        clock->advance(59'999ms);
        const QList<VpnServer> cached = run(repository->getServers());
        QCOMPARE(backend->count("GET", "/app/servers"), 1);
        QCOMPARE(cached, first);

        QCOMPARE(run(repository->getServers(true)).first().serverName, QStringLiteral("B"));
        QCOMPARE(backend->count("GET", "/app/servers"), 2);
        // A second forced call straight after the first still sends a request: forcing ignores
        // even a fresh cache.
        QCOMPARE(run(repository->getServers(true)).first().serverName, QStringLiteral("B"));
        QCOMPARE(backend->count("GET", "/app/servers"), 3);

        // The window has run out at exactly 60,000 ms, counted from the latest fetch. The forced
        // calls renewed the cache, so the earlier 59,999 ms no longer count.
        clock->advance(60'000ms);
        run(repository->getServers());
        QCOMPARE(backend->count("GET", "/app/servers"), 4);
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // the start of the failure text
        // The status is judged before the body: "success": true does not rescue a 500, and the
        // HTML of the next row is never reported as a JSON error.
        QTest::newRow("server error") << 500 << R"({"success": true, "message": "down"})"
                                      << "Failed to load servers";
        QTest::newRow("html error page") << 502 << "<html>Bad gateway</html>"
                                         << "Failed to load servers";
        // Only the JSON value true counts as success, not its text form.
        QTest::newRow("success as text") << 200 << R"({"success": "true", "servers": []})"
                                         << "Invalid server response";
        QTest::newRow("success missing") << 200 << R"({"servers": []})"
                                         << "Invalid server response";
        QTest::newRow("not JSON") << 200 << "<html></html>"
                                  << "JSON format error";
        QTest::newRow("truncated") << 200 << "{\"success\": true, \"servers\": [{\"id\": 1"
                                   << "JSON format error";
        QTest::newRow("not an object") << 200 << "[]"
                                       << "TypeError";
        QTest::newRow("servers not an array") << 200 << R"({"success": true, "servers": {"id": 1}})"
                                              << "TypeError";
        // One entry that is not an object fails the whole list, whereas a bad entry among a
        // server's endpoints is merely skipped.
        QTest::newRow("server not an object") << 200 << R"({"success": true, "servers": [{}, 5]})"
                                              << "TypeError";
    }
    // Fills the cache first, then forces a fetch that fails, since an unforced call would be
    // answered from the cache and never meet the bad answer.
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        serve(R"({"success": true, "servers": [{"server_name": "Cached"}]})");
        run(repository->getServers());

        backend->on("GET", "/app/servers", FakeResponse::text(body.toUtf8(), status, "application/json"));
        const QString failure = failureOf(repository->getServers(true));
        QVERIFY2(failure.startsWith(error), qPrintable(failure));
        QVERIFY(logger->captured().contains("SERVER LOAD: status=" + QString::number(status)));

        // The failed fetch left the cache as it was.
        const int sent = backend->count("GET", "/app/servers");
        QCOMPARE(run(repository->getServers()).first().serverName, QStringLiteral("Cached"));
        // An unchanged count proves that "Cached" came from memory, as a new fetch would have met
        // the failing answer.
        QCOMPARE(backend->count("GET", "/app/servers"), sent);
    }

    // A missing list is accepted as empty, but one of the wrong type fails, as the "servers not an
    // array" row shows.
    void absentServersIsAnEmptyCatalogue() {
        serve(R"({"success": true})");
        QVERIFY(run(repository->getServers()).isEmpty());
        QVERIFY(logger->captured().contains("SERVER LOAD: received 0 servers"));
    }

    void timeOutAfterFifteenSeconds() {
        backend->on("GET", "/app/servers", FakeResponse::silent());
        auto pending = start(repository->getServers());
        // The request must have reached the backend before the clock moves, otherwise the 15
        // seconds could pass before its time-out is running.
        QTRY_COMPARE(backend->count("GET", "/app/servers"), 1);
        clock->advance(15s);
        QVERIFY(pending->wait());
        QVERIFY2(pending->errorText().startsWith("TimeoutException"), qPrintable(pending->errorText()));
    }
};

// Supplies a main with an event loop but no GUI. The moc file has to be included after it or the
// class because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ServerRepositoryTest)
#include "tst_server_repository.moc"
