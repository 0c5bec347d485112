/*
 * Checks, as exact text, the sing-box JSON that the builder makes from a connection map, so member
 * order counts as much as values do. One table feeds sparse or odd maps to the generator and
 * compares the result with a document that generated() joins from shared fragments. Another passes
 * complete documents through and checks what is dropped, replaced or inserted. Two smaller tables
 * cover how loose values are read as booleans and when a map counts as a complete document. The
 * tests share one capturing logger, which init() empties, so a test can compare the whole capture.
 */
#include "core/logger.h"
#include "services/singbox_config_builder.h"
#include "services/vpn_engine_service.h"
#include "support/fake_clock.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Has 36 characters, a length the masking test depends on when it puts 36 asterisks in its place.
const char* const kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
const char* const kPublicKey = "O5TFLSKvG23HqiBi-nm_idrdkZ2ZGpq6-QyDG5rMgBQ"; // 32 bytes, base64url

// The parts of the generated document that no input changes.
const QString kHead = QStringLiteral(
    R"({"log":{"level":"debug","timestamp":true},)"
    R"("dns":{"servers":[{"tag":"cloudflare","type":"tcp","server":"1.1.1.1","detour":"proxy"}],)"
    R"("final":"cloudflare","strategy":"ipv4_only"},)"
    R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"morvane0","address":["172.19.0.1/30"],)"
    R"("auto_route":true,"strict_route":true}],"outbounds":[)");
// The rules in kLocalDirect name this outbound by its tag, so a document holding those rules needs
// it too.
const QString kDirect = QStringLiteral(R"({"type":"direct","tag":"direct"})");
// Has no match condition. It goes ahead of the routing rules because sing-box works through the
// list in order and stops at a rule that picks an outbound.
const QString kFragmentRule = QStringLiteral(R"({"action":"route-options","tls_record_fragment":true})");
const QString kHijack = QStringLiteral(R"({"port":53,"action":"hijack-dns"})");
// Two list elements with a comma between them but none at the ends, so whoever splices this text
// in adds the outer separators.
const QString kLocalDirect = QStringLiteral(
    R"({"ip_cidr":["192.168.0.0/16","10.0.0.0/8","172.16.0.0/12","127.0.0.0/8"],"action":"route","outbound":"direct"},)"
    R"({"domain":["localhost"],"action":"route","outbound":"direct"})");

// The proxy text goes in unescaped and must be a finished JSON object. With fragment false the
// rules begin at kHijack; with true the fragment rule brings its own comma along, so neither case
// leaves a stray one. The closing "final" sends whatever no rule has routed to the outbound tagged
// proxy.
QString generated(const QString& proxy, bool fragment) {
    // kHead stops inside the outbounds array; the bracket that closes it is the first character of
    // the next literal.
    return kHead + proxy + QLatin1Char(',') + kDirect +
           QStringLiteral(R"(],"route":{"auto_detect_interface":true,"rules":[)") +
           (fragment ? kFragmentRule + QLatin1Char(',') : QString()) + kHijack + QLatin1Char(',') +
           kLocalDirect + QStringLiteral(R"(],"final":"proxy"}})");
}

// The outbound that an empty map yields.
const QString kDefaultProxy = QStringLiteral(
    R"({"type":"vless","tag":"proxy","server_port":443,"flow":"xtls-rprx-vision",)"
    R"("tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true}}})");

} // namespace

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data. A
// slot such as generatedDocument_data() fills the table from which generatedDocument() runs once
// per row.
class SingboxConfigTest : public QObject {
    Q_OBJECT

    FakeClock clock;
    // Built from the clock, so it has to be declared after it: members are constructed in the
    // order of their declaration.
    Logger logger{clock};

private slots:
    // Runs before each test and before each row of a table. The logger outlives them all, and
    // fullDocument() expects its capture to hold a single line, so lines from earlier rows have to
    // go.
    void init() {
        logger.setCapture(true);
        logger.clearCaptured();
    }

    // The expected text is written out in full rather than joined from the fragments, then held
    // against both the builder and generated(). A slip in a fragment therefore shows up here.
    // Server and uuid, which have no default, are left out instead of appearing as empty members.
    void emptyMapYieldsTheDefaultDocument() {
        const QString expected = QStringLiteral(
            R"({"log":{"level":"debug","timestamp":true},"dns":{"servers":[{"tag":"cloudflare","type":"tcp",)"
            R"("server":"1.1.1.1","detour":"proxy"}],"final":"cloudflare","strategy":"ipv4_only"},"inbounds":[)"
            R"({"type":"tun","tag":"tun-in","interface_name":"morvane0","address":["172.19.0.1/30"],)"
            R"("auto_route":true,"strict_route":true}],"outbounds":[{"type":"vless","tag":"proxy","server_port":443,)"
            R"("flow":"xtls-rprx-vision","tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},)"
            R"("reality":{"enabled":true}}},{"type":"direct","tag":"direct"}],"route":{"auto_detect_interface":true,)"
            R"("rules":[{"port":53,"action":"hijack-dns"},{"ip_cidr":["192.168.0.0/16","10.0.0.0/8","172.16.0.0/12",)"
            R"("127.0.0.0/8"],"action":"route","outbound":"direct"},{"domain":["localhost"],"action":"route",)"
            R"("outbound":"direct"}],"final":"proxy"}})");
        QCOMPARE(SingboxConfigBuilder::buildVlessRealityConfig(Json::object(), logger), expected);
        QCOMPARE(generated(kDefaultProxy, false), expected);
    }

    // Only the proxy outbound and the presence of the fragment rule vary with the input, so a row
    // carries just those two and generated() supplies the rest.
    void generatedDocument_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<bool>("fragment");

        const QString endpoint =
            QStringLiteral(
                R"({"host":"nl1.example.net","ip":"203.0.113.7","port":8443,"label":"NL","uuid":"%1","flow":null,)"
                R"("network":"tcp","security":"reality","sni":"www.microsoft.com","publicKey":"%2","shortId":"0123abcd",)"
                R"("fingerprint":"firefox","spiderX":"/","fragment_enabled":false,"fragment_length":null,)"
                R"("fragment_interval":null,"fragment_packets":null})")
                .arg(QLatin1String(kUuid), QLatin1String(kPublicKey));
        // The server is taken from host, not ip, while label and spiderX do not reach the
        // document. A null flow gives the default one, and network "tcp" adds no transport member,
        // unlike "WS" further down.
        QTest::newRow("endpoint map, nones dropped")
            << endpoint
            << QStringLiteral(
                   R"({"type":"vless","tag":"proxy","server":"nl1.example.net","server_port":8443,)"
                   R"("uuid":"%1","flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":)"
                   R"("www.microsoft.com","utls":{"enabled":true,"fingerprint":"firefox"},"reality":)"
                   R"({"enabled":true,"public_key":"%2","short_id":"0123abcd"}}})")
                   .arg(QLatin1String(kUuid), QLatin1String(kPublicKey))
            << false;

        // Differs from kDefaultProxy in the port alone, so the rows that expect 443 show an
        // unusable port being treated like a missing one.
        const QString portOnly = QStringLiteral(
            R"({"type":"vless","tag":"proxy","server_port":%1,"flow":"xtls-rprx-vision",)"
            R"("tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true}}})");
        QTest::newRow("port as text") << R"({"port":"8443"})" << portOnly.arg(8443) << false;
        QTest::newRow("port text not a number") << R"({"port":"84x3"})" << portOnly.arg(443) << false;
        // A fraction is refused, not cut off: 8443.5 gives 443 and not 8443.
        QTest::newRow("port with a fraction") << R"({"port":8443.5})" << portOnly.arg(443) << false;
        // Empty text counts as missing, so both members fall back to their defaults.
        QTest::newRow("flow empty") << R"({"flow":"","fingerprint":""})" << kDefaultProxy << false;

        // The name is lowercased before it becomes the transport type, and the transport member
        // follows tls.
        QTest::newRow("network in capitals")
            << R"({"network":"WS"})"
            << QStringLiteral(R"({"type":"vless","tag":"proxy","server_port":443,"flow":"xtls-rprx-vision",)"
                              R"("tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},)"
                              R"("reality":{"enabled":true}},"transport":{"type":"ws"}})")
            << false;
        // With security other than reality the reality block stays but is switched off. The null
        // shortId must not hide the usable short_id, so "ab" still comes through.
        QTest::newRow("security tls, snake-case keys")
            << R"({"security":"tls","public_key":"k1","short_id":"ab","shortId":null})"
            << QStringLiteral(R"({"type":"vless","tag":"proxy","server_port":443,"flow":"xtls-rprx-vision",)"
                              R"("tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},)"
                              R"("reality":{"enabled":false,"public_key":"k1","short_id":"ab"}}})")
            << false;

        QTest::newRow("fragment: text yes") << R"({"fragment_enabled":"yes"})" << kDefaultProxy << true;
        QTest::newRow("fragment: number 1") << R"({"fragment_enabled":1})" << kDefaultProxy << true;
        QTest::newRow("fragment: TRUE") << R"({"fragment_enabled":"TRUE"})" << kDefaultProxy << true;
        QTest::newRow("fragment: text no") << R"({"fragment_enabled":"no"})" << kDefaultProxy << false;
        // A true disable_fragment outweighs fragment_enabled.
        QTest::newRow("fragment off by disable_fragment true")
            << R"({"fragment_enabled":true,"disable_fragment":true})" << kDefaultProxy << false;
        // This switch is read strictly: the text "true" is ignored and the fragment rule stays,
        // although fragment_enabled accepts such texts.
        QTest::newRow("disable_fragment as text does not count")
            << R"({"fragment_enabled":true,"disable_fragment":"true"})" << kDefaultProxy << true;
    }
    void generatedDocument() {
        QFETCH(QString, map);
        QFETCH(QString, proxy);
        QFETCH(bool, fragment);
        // Maps are kept as JSON text and parsed here, which keeps 8443, "8443" and null apart as
        // different inputs.
        QCOMPARE(SingboxConfigBuilder::buildVlessRealityConfig(parseJson(map), logger),
                 generated(proxy, fragment));
    }

    // The uuid has to be in the document but not in the log. The map also mixes letter case and
    // leaves out some fragment settings, so the summary line shows normalised values and defaults.
    void generatedLogLinesMaskTheUuid() {
        const Json map = {{"host", "nl1.example.net"}, {"port", 8443},          {"uuid", kUuid},
                          {"network", "Grpc"},         {"security", "REALITY"}, {"fragment_enabled", true},
                          {"fragment_length", 100},    {"fragment_packets", ""}};
        const QString text = SingboxConfigBuilder::buildVlessRealityConfig(map, logger);
        // Without this check, a document lacking the uuid would make the replacement below do
        // nothing, and the last comparison would pass without showing any masking.
        QVERIFY(text.contains(QLatin1String(kUuid)));

        const QStringList lines = logger.captured();
        QCOMPARE(lines.size(), 3);
        // "Grpc" and "REALITY" come out in lower case. The length is the given 100, while the
        // absent interval becomes 10-100 and the empty packets text becomes tlshello.
        QCOMPARE(lines[0],
                 QStringLiteral("SINGBOX CONFIG: generating VLESS Reality host=nl1.example.net port=8443 "
                                "network=grpc security=reality flow=xtls-rprx-vision fragment=true "
                                "length=100 interval=10-100 packets=tlshello"));
        // QString::size() counts UTF-16 units, which equals the number of bytes here because the
        // document is plain ASCII.
        QCOMPARE(lines[1], QStringLiteral("SINGBOX CONFIG: generated %1 bytes").arg(text.size()));
        QString masked = text;
        masked.replace(QLatin1String(kUuid), QString(36, QLatin1Char('*')));
        QCOMPARE(lines[2], QStringLiteral("SINGBOX CONFIG JSON: ") + masked);
    }

    // The value column holds JSON text: "0" is the number zero, while R"("0")" is a JSON string. A
    // list counts as false even when it has elements.
    void tolerantBoolean_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("text 0") << R"("0")" << false;
        QTest::newRow("text no") << R"("no")" << false;
        QTest::newRow("empty text") << R"("")" << false;
        QTest::newRow("none") << "null" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("list") << "[1]" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        // Would come out false if the number were cut to an integer before being compared with
        // zero.
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("text Yes") << R"("Yes")" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("true") << "true" << true;
    }
    void tolerantBoolean() {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QCOMPARE(VpnEngineService::toBool(parseJson(value)), expected);
    }

    // Both members have to be arrays, though they may be empty. An object in place of a list, or a
    // list at the top level, gives false.
    void fullDocumentDetection_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("full");
        QTest::newRow("both lists") << R"({"inbounds":[],"outbounds":[]})" << true;
        QTest::newRow("no inbounds") << R"({"outbounds":[]})" << false;
        QTest::newRow("outbounds an object") << R"({"inbounds":[],"outbounds":{}})" << false;
        QTest::newRow("not an object") << R"([1,2])" << false;
    }
    void fullDocumentDetection() {
        QFETCH(QString, map);
        QFETCH(bool, full);
        QCOMPARE(SingboxConfigBuilder::isFullSingboxConfig(parseJson(map)), full);
    }

    void fullDocument_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("expected");

        // What the endpoint and the connect attempt put around the backend's document is left out.
        QTest::newRow("existing direct outbound, endpoint members left out")
            << QStringLiteral(
                   R"({"log":{"level":"warn"},"host":"nl1.example.net","inbounds":[{"type":"tun"}],)"
                   R"("outbounds":[{"type":"vless","tag":"proxy","flow":null},{"type":"direct","tag":"direct"}],)"
                   R"("port":443,"uuid":"%1","flow":null,"fragment_enabled":false,"spiderX":"/"})")
                   .arg(QLatin1String(kUuid))
            << QStringLiteral(
                   R"({"log":{"level":"warn"},"inbounds":[{"type":"tun"}],"outbounds":[{"type":"vless",)"
                   R"("tag":"proxy","flow":null},{"type":"direct","tag":"direct"}],"route":{"rules":[)") +
                   kHijack + QLatin1Char(',') + kLocalDirect + QStringLiteral("]}}");
        // The text "direct" is not an outbound with that tag, so a real one is appended and the
        // texts stay where they were. The missing route is created at the end of the document.
        QTest::newRow("outbounds of plain texts")
            << R"({"inbounds":[],"outbounds":["direct","x"]})"
            << QStringLiteral(R"({"inbounds":[],"outbounds":["direct","x",{"type":"direct","tag":"direct"}],)"
                              R"("route":{"rules":[)") +
                   kHijack + QLatin1Char(',') + kLocalDirect + QStringLiteral("]}}");
        // A and B stay ahead of the inserted rules, the map's own hijack rule X gives way to
        // kHijack, and C, D and "E" follow in their given order. D shows that route-options rules
        // are not gathered at the front. An outbound with nothing but the tag is enough to stop a
        // second direct one from being added.
        QTest::newRow("rule merge")
            << R"({"inbounds":[],"outbounds":[{"tag":"direct"}],"route":{"final":"proxy","rules":[)"
               R"({"action":"route-options","n":"A"},{"action":"route-options","n":"B"},{"action":"hijack-dns","n":"X"},)"
               R"({"action":"route","n":"C"},{"action":"route-options","n":"D"},"E"]},"dns":{}})"
            << QStringLiteral(
                   R"({"inbounds":[],"outbounds":[{"tag":"direct"}],"route":{"final":"proxy","rules":[)"
                   R"({"action":"route-options","n":"A"},{"action":"route-options","n":"B"},)") +
                   kHijack + QLatin1Char(',') + kLocalDirect +
                   QStringLiteral(
                       R"(,{"action":"route","n":"C"},{"action":"route-options","n":"D"},"E"]},"dns":{}})");
        // The text "x" is replaced by an object in the same position, so route remains the first
        // member.
        QTest::newRow("route not an object keeps its place")
            << R"({"route":"x","inbounds":[],"outbounds":[{"tag":"direct"}]})"
            << QStringLiteral(R"({"route":{"rules":[)") + kHijack + QLatin1Char(',') + kLocalDirect +
                   QStringLiteral(R"(]},"inbounds":[],"outbounds":[{"tag":"direct"}]})");
        // Only the unusable rules value is replaced; its neighbour "final" survives with the map's
        // own choice, direct.
        QTest::newRow("rules not a list")
            << R"({"inbounds":[],"outbounds":[{"tag":"direct"}],"route":{"rules":{"a":1},"final":"direct"}})"
            << QStringLiteral(R"({"inbounds":[],"outbounds":[{"tag":"direct"}],"route":{"rules":[)") +
                   kHijack + QLatin1Char(',') + kLocalDirect + QStringLiteral(R"(],"final":"direct"}})");
    }
    // Comparing the whole capture also shows that nothing from the document, such as the uuid in
    // the first row, is written to the log on this path.
    void fullDocument() {
        QFETCH(QString, map);
        QFETCH(QString, expected);
        QCOMPARE(SingboxConfigBuilder::buildFullConfig(parseJson(map), logger), expected);
        QCOMPARE(logger.captured(),
                 QStringList{QStringLiteral("SINGBOX CONFIG: using full config from API")});
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The include below has to
// follow the class, since Q_OBJECT in a .cpp file needs the code that moc generates for it in the
// same place.
QTEST_GUILESS_MAIN(SingboxConfigTest)
#include "tst_singbox_config.moc"
