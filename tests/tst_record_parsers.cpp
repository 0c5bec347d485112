// Hostile input for every record parser: a malformed body must end in defaults or a clean
// failure, never in a crash, an unexpected exception type or undefined behaviour (run this under
// the sanitizer preset too).
#include "core/error.h"
#include "core/logger.h"
#include "core/plain_text.h"
#include "models/app_notification.h"
#include "models/app_settings.h"
#include "models/plan_status.h"
#include "models/vpn_server.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/app_settings_service.h"
#include "services/server_repository.h"
#include "services/vpn_controller.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Builds from the inside out: nested(2, false) is [["core"]]. Moving the value spares a copy of
// all inner levels at every step.
Json nested(int depth, bool objects) {
    Json value = "core";
    for (int i = 0; i < depth; ++i)
        value = objects ? Json{{"k", std::move(value)}} : Json::array({std::move(value)});
    return value;
}

// Values of every JSON type, edge numbers and texts that look like something else.
QList<QPair<QString, Json>> hostileValues() {
    // The names become row names, so they have to differ. 1e300 fits no integer type, which makes
    // a plain cast undefined behaviour. The control text is given its length, 5, so that it keeps
    // the zero byte inside, and it ends in a byte that is not valid UTF-8. The deep values, at 200
    // levels, stay below the reader's limit so that they reach the parsers.
    return {
        {"null", nullptr},
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -1},
        {"min int", std::numeric_limits<qint64>::min()},
        {"max unsigned", std::numeric_limits<quint64>::max()},
        {"fraction", 1.5},
        {"huge", 1e300},
        {"huge negative", -1e300},
        {"tiny", 5e-324},
        {"empty text", ""},
        {"blank text", "  "},
        {"word", "abc"},
        {"number text", "12.5e3"},
        {"truncated object text", "{\"a\":"},
        {"object text", "{\"a\":1}"},
        {"array text", "[1,2]"},
        {"null text", "null"},
        {"control text", std::string("a\0b\x01\xff", 5)},
        {"empty array", Json::array()},
        {"mixed array", Json::array({nullptr, 1, "x", Json::object(), Json::array()})},
        {"empty object", Json::object()},
        {"object", Json{{"enabled", true}, {"length", Json::array()}}},
        {"deep arrays", nested(200, false)},
        {"deep objects", nested(200, true)},
        {"deep text", std::string(300, '[')},
    };
}

// The tests put each hostile value under each of these keys in turn, so a key that is left out
// here is not covered by them.
const QList<const char*> kServerKeys = {"id",
                                        "server_name",
                                        "country",
                                        "region",
                                        "host",
                                        "ip",
                                        "is_premium",
                                        "premium",
                                        "vpn_types",
                                        "ports",
                                        "priority_order",
                                        "endpoints",
                                        "status",
                                        "load_percent",
                                        "online_users",
                                        "health_status",
                                        "config_vless",
                                        "config_trojan",
                                        "config_hysteria2",
                                        "config_tuic",
                                        "ping"};
// Several fields have two spellings, such as publicKey and public_key, and each is tried by itself
// because either may be the one that is read.
const QList<const char*> kEndpointKeys = {"label",
                                          "protocol",
                                          "host",
                                          "ip",
                                          "port",
                                          "uuid",
                                          "flow",
                                          "network",
                                          "security",
                                          "sni",
                                          "publicKey",
                                          "public_key",
                                          "shortId",
                                          "short_id",
                                          "fingerprint",
                                          "spiderX",
                                          "spider_x",
                                          "fragment_enabled",
                                          "fragment",
                                          "fragment_length",
                                          "fragment_interval",
                                          "fragment_packets",
                                          "config",
                                          "config_json",
                                          "is_active",
                                          "priority_order"};
// Keys inside the nested "fragment" object; the flat fragment_ keys are in the list above.
const QList<const char*> kFragmentKeys = {"enabled", "length", "interval", "packets"};
const QList<const char*> kPlanKeys = {"plan_code",
                                      "plan_type",
                                      "plan_name",
                                      "can_connect",
                                      "block_reason",
                                      "ads_enabled",
                                      "reward_enabled",
                                      "reward_data_mb",
                                      "reward_minutes",
                                      "reward_remaining_today",
                                      "data_limit_mb",
                                      "data_used_mb",
                                      "data_remaining_mb",
                                      "monthly_remaining_mb",
                                      "session_data_used_mb",
                                      "session_data_limit_mb",
                                      "session_data_remaining_mb",
                                      "session_limit_minutes",
                                      "session_remaining_minutes",
                                      "device_limit",
                                      "devices_used",
                                      "expiry_date"};
const QList<const char*> kAdsKeys = {"ads_enabled", "admob_enabled", "banner_enabled", "interstitial_enabled",
                                     "rewarded_enabled"};
const QList<const char*> kForceUpdateKeys = {"android_force_update_enabled", "android_min_version_code",
                                             "android_update_title",         "android_update_message",
                                             "android_update_url",           "android_maintenance_enabled",
                                             "android_maintenance_message"};

// moc reads raw strings as plain ones, so it must not see these.
#ifndef Q_MOC_RUN
const QByteArray kDocuments[] = {
    R"({"success":true,"servers":[{"id":7,"server_name":"Tokyo 2","country":"Japan","ports":[443,"8443"],)"
    R"("vpn_types":["vless"],"endpoints":[{"host":"t.example","port":443,"uuid":"00000000-0000-4000-8000-)"
    R"(000000000000","fragment":{"enabled":true,"length":"10-20"},"config":{"outbounds":[{"type":"vless"}]}}]}]})",
    R"({"success":true,"plan_status":{"plan_code":"pro","can_connect":"0","data_limit_mb":10240.5,)"
    R"("session_remaining_minutes":"59","expiry_date":"2026-12-31T00:00:00Z"}})",
    R"({"success":true,"ads":{"ads_enabled":1,"banner_enabled":"yes"},"force_update":{)"
    R"("android_force_update_enabled":true,"android_min_version_code":"12","android_update_url":"https://x.example"}})",
};
#endif

// Everything a caller may do with a parsed endpoint or server.
void useServer(const VpnServer& server) {
    (void)server.copyWith(QStringLiteral("1 ms"));
    // The display name and the configuration are made from the stored fields, so a bad value that
    // parsing let through would show here. Dumping the map walks all of it, down to the innermost
    // level.
    for (const VpnEndpoint& endpoint : server.endpoints) {
        (void)endpoint.displayName();
        (void)dumpJson(endpoint.toConfigMap());
    }
}

// A document as a column of test data. (A bare Json column would have the compiler ask whether a
// document converts to each type QDebug can print, Windows' MSG among them, which is only declared.)
struct Document {
    Json value;
};

} // namespace

// Lets a QVariant hold the type, which test columns and QFETCH need. It has to stand outside every
// namespace, after the type is complete.
Q_DECLARE_METATYPE(Document)

class RecordParsersTest : public QObject {
    Q_OBJECT

    FakeClock clock;
    // Made from the clock, and so declared after it.
    Logger logger{clock};

private slots:
    void hostileValue_data() {
        QTest::addColumn<Document>("document");
        for (const auto& [name, value] : hostileValues())
            QTest::newRow(qPrintable(name)) << Document{value};
    }
    // There is little to compare: the row passes if every parser comes back. An exception that is
    // not caught below, a crash or a sanitizer report fails it.
    void hostileValue() {
        QFETCH(Document, document);
        const Json& value = document.value;
        // Lines are kept only while capture is on, and the check at the end needs them.
        logger.setCapture(true);
        // The value as a whole document, and in every key of every record.
        useServer(VpnServer::fromJson(value, &logger));
        // Here the value takes the place of a whole endpoint, which the loops over single keys do
        // not cover.
        useServer(VpnServer::fromJson(Json{{"endpoints", Json::array({value})}}, &logger));
        (void)PlanStatus::fromJson(value);
        (void)AppSettings::fromJson(value);
        (void)AppSettings::fromJson(Json{{"ads", value}, {"force_update", value}});
        // One key at a time, with all others absent, so no field can hide what another does with
        // the value.
        for (const char* key : kServerKeys)
            useServer(VpnServer::fromJson(Json{{key, value}}, &logger));
        for (const char* key : kEndpointKeys)
            useServer(VpnServer::fromJson(Json{{"endpoints", Json::array({Json{{key, value}}})}}, &logger));
        // The map is built as well, because the fragment's values are used there and not only
        // stored.
        for (const char* key : kFragmentKeys)
            (void)VpnEndpoint::fromJson(Json{{"fragment", Json{{key, value}}}}, &logger).toConfigMap();
        for (const char* key : kPlanKeys)
            (void)PlanStatus::fromJson(Json{{key, value}});
        for (const char* key : kAdsKeys)
            (void)AppSettings::fromJson(Json{{"ads", Json{{key, value}}}});
        for (const char* key : kForceUpdateKeys)
            (void)AppSettings::fromJson(Json{{"force_update", Json{{key, value}}}});

        // A catalogue fails only with the client's own error type.
        try {
            (void)ServerRepository::parseCatalogue(dumpJson(Json{{"success", true}, {"servers", value}}),
                                                   logger);
            (void)ServerRepository::parseCatalogue(
                dumpJson(Json{{"success", true}, {"servers", Json::array({value})}}), logger);
        } catch (const Error&) {
        }
        // At least one line per row shows that the logger handed to the parsers was really in use.
        QVERIFY(logger.captured().size() > 0);
        // The logger belongs to the test object and lives through all rows, so old lines would
        // satisfy the check for the next one.
        logger.clearCaptured();
    }

    // Values that cannot be read as the field's type leave every field at its default.
    void wronglyTypedValuesTakeDefaults_data() {
        // None of the three can be read as a number or a yes or no, whatever the field.
        QTest::addColumn<Document>("document");
        QTest::newRow("array") << Document{Json::array({1})};
        QTest::newRow("object") << Document{Json{{"a", 1}}};
        QTest::newRow("word") << Document{Json("abc")};
    }
    // Each record is compared whole with a default one, so a bad value must not disturb any other
    // field either.
    void wronglyTypedValuesTakeDefaults() {
        QFETCH(Document, document);
        const Json& value = document.value;
        for (const char* key :
             {"can_connect", "ads_enabled", "reward_enabled", "reward_data_mb", "reward_minutes",
              "reward_remaining_today", "data_limit_mb", "data_used_mb", "data_remaining_mb",
              "monthly_remaining_mb", "session_data_used_mb", "session_data_limit_mb",
              "session_limit_minutes", "session_remaining_minutes", "device_limit", "devices_used"})
            QVERIFY2(PlanStatus::fromJson(Json{{key, value}}) == PlanStatus(), key);
        for (const char* key :
             {"id", "priority_order", "load_percent", "online_users", "endpoints", "vpn_types", "ports",
              "config_vless", "config_trojan", "config_hysteria2", "config_tuic"}) {
            const QByteArray name(key);
            if (value.is_array() && (name == "endpoints" || name == "vpn_types" || name == "ports"))
                continue; // arrays are read item by item
            // An object such as {"a":1} is a legitimate configuration and would be stored, so the
            // record would rightly differ from the default.
            if (value.is_object() && name.startsWith("config_"))
                continue; // objects are read as objects
            QVERIFY2(VpnServer::fromJson(Json{{key, value}}) == VpnServer(), key);
        }
        for (const char* key : {"port", "is_active", "priority_order", "fragment_enabled", "fragment",
                                "config", "config_json"}) {
            const QByteArray name(key);
            if (value.is_object() && (name == "fragment" || name.startsWith("config")))
                continue; // objects are read as objects
            // Starts as a default endpoint; only the port's usability depends on the key being
            // tried.
            VpnEndpoint expected;
            // The port takes its default, and says that the one given cannot be used.
            expected.portUsable = name != "port";
            // For "abc" as the port, the number is the default one but portUsable is false, so the
            // default is not mistaken for a port the backend gave.
            QVERIFY2(VpnEndpoint::fromJson(Json{{key, value}}) == expected, key);
        }
        QCOMPARE(AppSettings::fromJson(Json{{"force_update", Json{{"android_min_version_code", value}}}}),
                 AppSettings());
    }

    // Every prefix of a real document: the strict decoding fails cleanly or the parsers cope.
    void truncatedDocuments() {
        // Counts the prefixes that decode, as proof that the strict decoder refuses every cut and
        // not just some.
        int parsed = 0;
        for (const QByteArray& document : kDocuments) {
            // Runs from the empty text up to and including the full length; the last step is the
            // one that must decode.
            for (qsizetype length = 0; length <= document.size(); ++length) {
                Json body;
                try {
                    body = ApiClient::decodeStrict(QString::fromUtf8(document.left(length)));
                } catch (const Error&) {
                    // A refusal with the client's own error is the expected end for a cut
                    // document. Any other exception leaves the test and fails it.
                    continue;
                }
                ++parsed;
                try {
                    // The body is a whole answer and not a server record, so this also feeds the
                    // parser a valid document of the wrong shape.
                    useServer(VpnServer::fromJson(body, &logger));
                    (void)ServerRepository::parseCatalogue(body, logger);
                } catch (const Error&) {
                }
                (void)PlanStatus::fromJson(member(body, "plan_status"));
                (void)AppSettings::fromJson(body);
            }
        }
        // Each document is one object whose closing brace is its last character, so no shorter
        // prefix is complete: one success for each of the three.
        QCOMPARE(parsed, 3); // only the complete documents decode
    }

    // The catalogue's fast reader and the general one give the same records, the same log lines
    // and the same failures, whatever the body.
    // A port is usable only as a whole number in 1-65535; anything else keeps the server out of
    // reach rather than reaching sing-box (or the firewall) as some other number.
    void endpointPortForms_data() {
        // The column "read" is the number kept in the record, which may be out of range or cut;
        // only "usable" says whether it may be used.
        QTest::addColumn<QString>("port"); // the JSON text of the value
        QTest::addColumn<bool>("usable");
        QTest::addColumn<qint64>("read");
        QTest::newRow("443") << "443" << true << qint64(443);
        QTest::newRow("text 8443") << "\"8443\"" << true << qint64(8443);
        // A number written with a fraction of zero is still a whole number, unlike 443.5 below.
        QTest::newRow("443.0") << "443.0" << true << qint64(443);
        QTest::newRow("65535") << "65535" << true << qint64(65535);
        QTest::newRow("0") << "0" << false << qint64(0);
        QTest::newRow("-1") << "-1" << false << qint64(-1);
        QTest::newRow("65536") << "65536" << false << qint64(65536);
        QTest::newRow("70000") << "70000" << false << qint64(70000);
        // Cut to 32 bits this would become 443 and look like a good port. Keeping the 64-bit
        // number lets the range check refuse it.
        QTest::newRow("2^32+443") << "4294967739" << false << qint64(4294967739);
        // Beyond a 64-bit integer the number is held at the greatest value, which the range check
        // then refuses.
        QTest::newRow("1e20") << "1e20" << false << std::numeric_limits<qint64>::max();
        // The kept number loses its fraction and looks like a good port, so the flag has to carry
        // the refusal. The same goes for the two rows after it.
        QTest::newRow("443.5") << "443.5" << false << qint64(443);
        QTest::newRow("text 443x") << "\"443x\"" << false << qint64(443);
        QTest::newRow("true") << "true" << false << qint64(443);
    }
    void endpointPortForms() {
        QFETCH(QString, port);
        QFETCH(bool, usable);
        QFETCH(qint64, read);
        // The value is pasted in as raw text, so forms such as 443.0 and 1e20 reach the readers
        // exactly as written.
        const QString body =
            QStringLiteral("{\"success\":true,\"servers\":[{\"id\":1,\"endpoints\":[{\"port\":") + port +
            QStringLiteral("}]}]}");
        // The overload for text is the fast reader, and the one for a decoded document is the
        // general one; both have to give the same port. The list keeps the two results alive for
        // as long as the loop runs.
        for (const QList<VpnServer>& servers :
             {ServerRepository::parseCatalogue(body, logger),
              ServerRepository::parseCatalogue(ApiClient::decodeStrict(body), logger)}) {
            const VpnEndpoint& endpoint = servers.at(0).endpoints.at(0);
            QCOMPARE(endpoint.portUsable, usable);
            QCOMPARE(endpoint.port, read);
            // The controller has to follow the flag and not the number: for 443.5 the number alone
            // would pass.
            QCOMPARE(VpnController::isConnectableEndpoint(endpoint), usable);
        }
    }

    // A name of megabytes is kept (and shown, and logged) as a name of a line's length.
    void backendTextsAreCapped() {
        // One mebibyte of a single letter, far above the limits, so a field that escaped the cap
        // would be plain to see.
        const std::string huge(1024 * 1024, 'N');
        Json servers = Json::array({{{"id", 1}, {"server_name", huge}, {"country", huge}, {"status", huge}}});
        const QString body = dumpJson(Json{{"success", true}, {"servers", servers}});
        logger.setCapture(true);
        logger.clearCaptured();
        for (const QList<VpnServer>& read :
             {ServerRepository::parseCatalogue(body, logger),
              ServerRepository::parseCatalogue(ApiClient::decodeStrict(body), logger)}) {
            const VpnServer& server = read.at(0);
            // No region is sent, yet it has the capped length and the ellipsis as well: it is
            // filled from one of the other texts and has to be capped like them.
            for (const QString& text : {server.serverName, server.country, server.region, server.status}) {
                // The ellipsis counts towards the limit, so a text that was cut is exactly as long
                // as the limit and not one character longer.
                QCOMPARE(text.size(), plain::kMaxNameLength);
                QVERIFY(text.endsWith(QChar(0x2026)));
            }
        }
        // A line may name more than one capped text and add words of its own, which the factor of
        // 4 leaves room for. An uncapped text would exceed it many times over.
        for (const QString& line : logger.captured())
            QVERIFY(line.size() < 4 * plain::kMaxNameLength);
        const AppNotification notification = AppNotification::fromJson(
            Json{{"id", 1}, {"title", huge}, {"message", huge}}, QStringLiteral("broadcast"));
        // Title and message have separate limits, so a title has to be cut at the one for names.
        QCOMPARE(notification.title.size(), plain::kMaxNameLength);
        QCOMPARE(notification.message.size(), plain::kMaxMessageLength);
        // A backend's failure message ends up in errors and logs, so it is cut at the limit for
        // messages. The second argument is the default text, which is not needed here.
        QCOMPARE(ApiClient::failureText(Json{{"message", huge}}, QStringLiteral("Failed")).size(),
                 plain::kMaxMessageLength);
    }

    void catalogueReadersAgree_data() {
        QTest::addColumn<QString>("body");
        // Wraps one record in a successful catalogue, so both readers get past the outer checks
        // and come to the value under test.
        const auto server = [](const Json& item) {
            return Json{{"success", true}, {"servers", Json::array({item})}};
        };
        // Puts every value in every place: as the whole body, the list, a server, and under each
        // key of a server, an endpoint and a fragment. A shortcut in the fast reader may be wrong
        // for just one of these.
        for (const auto& [name, value] : hostileValues()) {
            QTest::addRow("%s as the body", qPrintable(name)) << dumpJson(value);
            QTest::addRow("%s as the servers", qPrintable(name))
                << dumpJson(Json{{"success", true}, {"servers", value}});
            QTest::addRow("%s as a server", qPrintable(name)) << dumpJson(server(value));
            for (const char* key : kServerKeys)
                QTest::addRow("%s in %s", qPrintable(name), key) << dumpJson(server(Json{{key, value}}));
            for (const char* key : kEndpointKeys)
                QTest::addRow("%s in endpoint %s", qPrintable(name), key)
                    << dumpJson(server(Json{{"endpoints", Json::array({Json{{key, value}}})}}));
            for (const char* key : kFragmentKeys)
                QTest::addRow("%s in fragment %s", qPrintable(name), key) << dumpJson(
                    server(Json{{"endpoints", Json::array({Json{{"fragment", Json{{key, value}}}}})}}));
        }
        // Written by hand, because a document built in code holds each key once and is dumped only
        // as well-formed text. Among the numbers, 18446744073709551616 is one more than the
        // greatest unsigned 64-bit integer, and -9223372036854775809 is one less than the smallest
        // signed one.
        const char* const texts[][2] = {
            {"full document", kDocuments[0].constData()},
            {"repeated keys",
             "{\"success\":false,\"servers\":[{\"id\":1,\"id\":2,\"endpoints\":[{\"port\":1,"
             "\"port\":\"2\"}],\"endpoints\":[{\"port\":3,\"config\":{\"a\":1,\"b\":2,\"a\":3}}]}],"
             "\"success\":true}"},
            {"integer beyond 64 bits", "{\"success\":true,\"servers\":[{\"id\":18446744073709551616,"
                                       "\"ports\":[18446744073709551615,-9223372036854775809]}]}"},
            {"number beyond a double", "{\"success\":true,\"servers\":[{\"id\":1e400}]}"},
            {"number forms",
             "{\"success\":true,\"servers\":[{\"id\":-0,\"load_percent\":1E2,\"online_users\":"
             "0.5e1,\"endpoints\":[{\"port\":4.4e2,\"config\":{\"x\":1.0,\"y\":-0.0,\"z\":1e-7}}]}]}"},
            {"escapes",
             "{\"success\":true,\"servers\":[{\"server_name\":\"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" "
             "\\/\\b\\t\\n\",\"country\":\"\\u0000\"}]}"},
            {"lone surrogate", "{\"success\":true,\"servers\":[{\"server_name\":\"\\ud800\"}]}"},
            {"success as text", "{\"success\":\"true\",\"servers\":[]}"},
            {"no servers", "{\"success\":true}"},
            {"trailing text", "{\"success\":true,\"servers\":[]} x"},
            {"two documents", "{\"success\":true,\"servers\":[]}{}"},
            {"empty", ""},
            {"blank", " \n "},
            {"deep but allowed", "{\"success\":true,\"servers\":[{\"config_vless\":"},
            {"too deep", "{\"success\":true,\"servers\":[{\"config_vless\":"},
        };
        for (const auto& [name, text] : texts) {
            QString body = QString::fromUtf8(text);
            const QByteArray row(name);
            // The last two texts stop right after a key and are completed here. They are found by
            // how their names end, so a new row should not end in "deep" or "allowed" by accident.
            if (row.endsWith("deep") || row.endsWith("allowed")) {
                // The three levels above are the body, the list of servers and the server object.
                const int depth = row == "too deep" ? 254 : 253; // 3 levels above: 256 in all, then 257
                // The three closing signs end the server, the list and the body, so depth is the
                // only thing that can be wrong with the text.
                body += QString(depth, u'[') + QString(depth, u']') + QStringLiteral("}]}");
            }
            QTest::newRow(name) << body;
        }
    }
    void catalogueReadersAgree() {
        QFETCH(QString, body);
        // Gives each reader the same start, an empty capture, and returns its records, its failure
        // and its log lines together. Only the client's own error is caught, so any other
        // exception fails the test.
        const auto read = [&](auto&& reader) {
            logger.setCapture(true);
            logger.clearCaptured();
            // Stays empty on success, so comparing it also reveals a body that one reader accepts
            // and the other refuses. After a failure the list of servers is empty as well.
            QString failure;
            QList<VpnServer> servers;
            try {
                servers = reader();
            } catch (const Error& e) {
                failure = e.message();
            }
            return std::tuple(servers, failure, logger.captured());
        };
        // The reader that decodes the whole document first sets the standard which the fast one
        // has to meet.
        const auto general =
            read([&] { return ServerRepository::parseCatalogue(ApiClient::decodeStrict(body), logger); });
        const auto fast = read([&] { return ServerRepository::parseCatalogue(body, logger); });
        // The texts are compared before the records, because a mismatch there is printed with both
        // values, while the records give only a yes or no.
        QCOMPARE(std::get<1>(fast), std::get<1>(general));
        QCOMPARE(std::get<2>(fast), std::get<2>(general));
        QVERIFY(std::get<0>(fast) == std::get<0>(general));
    }

    // Through the real HTTP stack: nesting up to the reader's limit parses, beyond it fails cleanly.
    void deeplyNestedBodies() {
        // A real server and client on the local machine, so the bodies pass through the same path
        // as in use.
        FakeBackend backend;
        ApiClient api(backend.baseUrl(), clock);
        ServerRepository repository(api, clock, logger);
        AdsState ads;
        AppSettingsService settings(api, clock, ads);

        // The three levels of body, list and server plus 250 make 253, which is within the limit
        // of 256.
        Json server = {{"server_name", "Deep"}, {"config_vless", nested(250, true)}};
        // Here five levels lie above, as the endpoint list and the endpoint are added: 5 + 250 =
        // 255, still within the limit.
        server["endpoints"] = Json::array({Json{{"config", nested(250, false)}}});
        backend.on("GET", "/app/servers",
                   FakeResponse::json({{"success", true}, {"servers", Json::array({server})}}));
        const QList<VpnServer> servers = run(repository.getServers(true));
        QCOMPARE(servers.size(), 1);
        // The deep object is kept, so the limit of the reader is the only one and parsing adds no
        // lower one of its own.
        QVERIFY(servers[0].configVless);
        QVERIFY(!servers[0].endpoints[0].config); // an array is no configuration object

        // The brackets are never closed, so the body is both too deep and cut short. Either way it
        // has to end in an error, and not in recursion that exhausts the stack.
        backend.on("GET", "/app/servers",
                   FakeResponse::text("{\"success\":true,\"servers\":[" + QByteArray(100000, '['), 200,
                                      "application/json"));
        // The good list was read a moment ago, but the call must report the new body's failure and
        // not answer with the old list.
        QVERIFY(failureOf(repository.getServers(true)).startsWith("JSON format error"));

        // One level above plus 252 makes 253, so the body decodes. The objects hold no known key
        // and the list is no object, so every setting stays at its default.
        backend.on(
            "GET", "/app/settings",
            FakeResponse::json(
                {{"success", true}, {"ads", nested(252, true)}, {"force_update", nested(252, false)}}));
        QCOMPARE(run(settings.fetchSettings(true)), AppSettings());
    }
};

QTEST_GUILESS_MAIN(RecordParsersTest)
#include "tst_record_parsers.moc"
