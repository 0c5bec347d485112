// Stands in for sing-box 1.12+ in tests: `sing-box run -c FILE`.
//
// The members and types the client writes are decoded strictly, as sing-box does: anything it
// would refuse prints one line "FATAL[0000] <reason>" on stderr and exits 1 at once. Otherwise it
// prints start lines on stdout and runs until SIGTERM or SIGINT, then exits 0.
//
// Switches (environment):
//   MORVANE_SINGBOX_EXIT_AFTER_MS=N  exit N ms after starting, with MORVANE_SINGBOX_EXIT_CODE (1)
//   MORVANE_SINGBOX_IGNORE_TERM=1    ignore SIGTERM and SIGINT (only a kill ends it)
//   MORVANE_SINGBOX_STALL=1          never finish starting: no start lines, still ends on SIGTERM
//   MORVANE_SINGBOX_TUN=1            (Linux, root) create the TUN adapter that the tun inbound names
//                                    and bring it up, as sing-box does; each SIGUSR1 then writes a
//                                    burst of MORVANE_SINGBOX_TUN_PACKETS (10) IPv4 packets of
//                                    MORVANE_SINGBOX_TUN_PACKET_BYTES (1000) bytes into it, which the
//                                    kernel counts as received on the adapter
//   MORVANE_SINGBOX_TUN_RELAY=1      (with MORVANE_SINGBOX_TUN) a toy tunnel: every packet the
//                                    adapter gives goes as one UDP datagram to the proxy outbound's
//                                    server and server_port (an IPv4 address), and every datagram
//                                    that comes back is written into the adapter

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>
#else
#include <chrono>
#include <thread>
#endif

#ifdef __linux__
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#endif

namespace {

// Checks one configuration, then waits for signals. main parses the file and hands its root to
// Checker, which reads members through Decoder and stops at the first problem by calling refuse;
// the thrown Refusal carries its text back to main, which prints it and returns 1. If the check
// passes, main blocks the signals, makes the adapter and the relay when asked, prints the start
// lines and enters runUntilTerminated. The relay thread and the packet bursts share the adapter
// through g_tunFd, so openTun has to come before both.
struct Refusal {
    QString reason;
};

// Leaves by exception, so a check nested at any depth needs no error return. Call it on the main
// thread only: the try block in main is the one place that catches a Refusal, and one thrown on
// the relay thread would terminate the process.
[[noreturn]] void refuse(const QString& reason) {
    throw Refusal{reason};
}

// Flushes after each line because stdout is usually fully buffered when it is a pipe: without the
// flush, a parent waiting for the start line would see nothing until the process ended.
void say(FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Names the JSON type for the "cannot unmarshal" messages. The default branch covers both null and
// undefined.
QString goType(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    default:
        return QStringLiteral("null");
    }
}

// Decoding of one document; errors carry the member path as sing-box reports it.
class Decoder {
public:
    // The file name is kept only to be quoted in messages; nothing here opens it.
    explicit Decoder(QString file) : m_file(std::move(file)) {}

    // Puts the file and the member path before the error. With an empty path, as for members of
    // the root, the path and its colon are left out: "decode config at FILE: json: unknown field
    // ..." against "decode config at FILE: dns: json: unknown field ...".
    [[noreturn]] void decodeError(const QString& path, const QString& error) const {
        refuse(QStringLiteral("decode config at ") + m_file + QStringLiteral(": ") +
               (path.isEmpty() ? QString() : path + QStringLiteral(": ")) + QStringLiteral("json: ") + error);
    }

    // Refuses the first key that is not in the allowed set. QJsonObject iterates in key order, so
    // with several unknown keys the one reported is the first in sorted order, not the first in
    // the file.
    void onlyMembers(const QJsonObject& object, const QString& path, const QSet<QString>& allowed) const {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!allowed.contains(it.key()))
                decodeError(path, QStringLiteral("unknown field \"%1\"").arg(it.key()));
    }

    // Example: a server_port of "443" in the first outbound gives "outbounds[0]: json: cannot
    // unmarshal string into field server_port of type uint16" after the file prefix.
    [[noreturn]] void typeError(const QString& path, const QString& key, const QJsonValue& value,
                                const QString& want) const {
        // The three texts go into a single arg call, so a "%1" inside a key taken from the file is
        // not substituted again.
        decodeError(
            path,
            QStringLiteral("cannot unmarshal %1 into field %2 of type %3").arg(goType(value), key, want));
    }

    // The getters share one rule: an absent or null member counts as the type's empty value, and
    // any other type is refused. An absent section therefore comes back as an empty object, which
    // the section's checker can walk through without special cases. The path names the place
    // quoted in the type error.
    QJsonObject object(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isObject())
            typeError(path, key, value, QStringLiteral("object"));
        return value.toObject();
    }

    // Checks only that the member is a list; the element types are left to the caller, which knows
    // what each element has to be.
    QJsonArray array(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isArray())
            typeError(path, key, value, QStringLiteral("array"));
        return value.toArray();
    }

    // Absent, null and "" all come back as an empty string, so callers that require a value test
    // isEmpty and cannot tell these three apart.
    QString string(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isString())
            typeError(path, key, value, QStringLiteral("string"));
        return value.toString();
    }

    // Strict about type: 1 or "true" is refused rather than converted. Many callers ignore the
    // result and call this only for the refusal.
    bool boolean(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull())
            return false;
        if (!value.isBool())
            typeError(path, key, value, QStringLiteral("bool"));
        return value.toBool();
    }

    // Takes the value itself rather than its parent, so that ports can pass it single list
    // elements. The limit is inclusive and also picks the type name in the message: 65535 reads as
    // uint16, anything else as uint32.
    void unsignedNumber(const QJsonValue& value, const QString& key, const QString& path, double max) const {
        if (value.isUndefined() || value.isNull())
            return;
        // JSON numbers are handled as doubles, which hold every 32-bit integer exactly, so
        // comparing with floor is enough to catch fractions: 443 passes, 443.5 and -1 are refused.
        // A value that is not a number becomes -1 here and fails as well.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > max || std::floor(number) != number)
            typeError(path, key, value, max == 65535 ? QStringLiteral("uint16") : QStringLiteral("uint32"));
    }

    // A string or a list of strings.
    QStringList listable(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        // A single string is wrapped into a one-element list, so "a" and ["a"] give the caller the
        // same result.
        if (value.isString())
            return {value.toString()};
        if (!value.isArray())
            typeError(path, key, value, QStringLiteral("[]string"));
        QStringList items;
        // One element of the wrong type refuses the whole member. A null element is refused too,
        // although a null member counts as absent.
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                typeError(path, key, item, QStringLiteral("string"));
            items << item.toString();
        }
        return items;
    }

    // A port or a list of ports.
    void ports(const QJsonObject& parent, const QString& key, const QString& path) const {
        const QJsonValue value = parent.value(key);
        // Each element is held to the same limit as a single port. An empty list passes, and
        // anything that is not a list falls through to the single-port check, which accepts an
        // absent member.
        if (value.isArray()) {
            for (const QJsonValue& item : value.toArray())
                unsignedNumber(item, key, path, 65535);
            return;
        }
        unsignedNumber(value, key, path, 65535);
    }

private:
    QString m_file;
};

// The base is taken by value, so shared sets such as kDialFields are extended in a copy and stay
// unchanged for the next caller.
QSet<QString> with(QSet<QString> base, std::initializer_list<const char*> more) {
    for (const char* key : more)
        base.insert(QString::fromLatin1(key));
    return base;
}

// Builds a lookup set from literals. The checks use it both for permitted member names and for
// permitted values such as log levels and types.
QSet<QString> keys(std::initializer_list<const char*> list) {
    return with({}, list);
}

// Members shared by whatever opens connections: vless and direct outbounds and the typed DNS
// servers each add their own names to this set. A name added here becomes legal in all of those
// places at once.
const QSet<QString> kDialFields = keys(
    {"detour", "bind_interface", "inet4_bind_address", "inet6_bind_address", "routing_mark", "reuse_addr",
     "netns", "connect_timeout", "tcp_fast_open", "tcp_multi_path", "udp_fragment", "domain_resolver",
     "network_strategy", "network_type", "fallback_network_type", "fallback_delay", "domain_strategy"});

// Actions of route rules only. DNS rules have a different list, kept in checkDns.
const QSet<QString> kRuleActions =
    keys({"route", "route-options", "reject", "hijack-dns", "sniff", "resolve"});

// Serves two purposes in checkRule: the names are legal members of a route rule, and a
// "route-options" rule must set at least one of them. A name added here therefore also satisfies
// that second test.
const QSet<QString> kRouteOptions =
    keys({"override_address", "override_port", "network_strategy", "network_type", "fallback_network_type",
          "fallback_delay", "udp_disable_domain_unmapping", "udp_connect", "udp_timeout", "tls_fragment",
          "tls_fragment_fallback_delay", "tls_record_fragment"});

// Match conditions and the parameters of the actions sit in one flat set, so a parameter is
// accepted whatever the rule's action is. The route options are joined to it in checkRule.
const QSet<QString> kRuleMatchFields = keys({"type",
                                             "mode",
                                             "rules",
                                             "invert",
                                             "inbound",
                                             "ip_version",
                                             "network",
                                             "auth_user",
                                             "protocol",
                                             "client",
                                             "domain",
                                             "domain_suffix",
                                             "domain_keyword",
                                             "domain_regex",
                                             "geosite",
                                             "source_geoip",
                                             "geoip",
                                             "source_ip_cidr",
                                             "source_ip_is_private",
                                             "ip_cidr",
                                             "ip_is_private",
                                             "source_port",
                                             "source_port_range",
                                             "port",
                                             "port_range",
                                             "process_name",
                                             "process_path",
                                             "process_path_regex",
                                             "package_name",
                                             "user",
                                             "user_id",
                                             "clash_mode",
                                             "network_type",
                                             "network_is_expensive",
                                             "network_is_constrained",
                                             "wifi_ssid",
                                             "wifi_bssid",
                                             "rule_set",
                                             "rule_set_ip_cidr_match_source",
                                             "rule_set_ip_cidr_accept_empty",
                                             "action",
                                             "outbound",
                                             "method",
                                             "no_drop",
                                             "sniffer",
                                             "timeout",
                                             "server",
                                             "strategy",
                                             "disable_cache",
                                             "rewrite_ttl",
                                             "client_subnet",
                                             "query_type"});

// What the check hands back to main. The lines do double duty: they are printed as start lines,
// and main cuts the adapter name out of the first one, so their wording is bound to the marker
// used there.
struct Config {
    QStringList tunLines; // "inbound/tun[tag]: started at name"
};

// Use one instance for one document: the outbound tags collected on the way are not cleared, so a
// second check on the same instance would report duplicates.
class Checker {
public:
    // The file name goes straight to the decoder, which quotes it in decode errors. Errors raised
    // through refuse directly do not mention the file.
    explicit Checker(const QString& file) : d(file) {}

    // The order of the steps decides which problem is reported when a document has several, since
    // the first one ends the check. An unknown member at the root comes before everything else.
    Config check(const QJsonObject& root) {
        d.onlyMembers(root, QString(),
                      keys({"log", "dns", "ntp", "certificate", "endpoints", "inbounds", "outbounds", "route",
                            "services", "experimental"}));
        // The name is given twice: as the key to look up and as the path for the message if the
        // section is not an object.
        checkLog(d.object(root, QStringLiteral("log"), QStringLiteral("log")));

        // Outbound tags first: the DNS servers and the route refer to them.
        const QJsonArray outbounds = d.array(root, QStringLiteral("outbounds"), QString());
        // The index goes along because messages identify an outbound by position, as in
        // "outbounds[0]", whether or not it has a tag.
        for (int i = 0; i < outbounds.size(); ++i)
            checkOutbound(outbounds[i], i);
        // Endpoints share one tag space with the outbounds, so a route may name either, and a tag
        // used by both is refused. Only the tag is read; an endpoint without one adds nothing.
        const QJsonArray endpoints = d.array(root, QStringLiteral("endpoints"), QString());
        for (const QJsonValue& endpoint : endpoints)
            addOutboundTag(endpoint.toObject().value(QStringLiteral("tag")).toString());

        Config config;
        const QJsonArray inbounds = d.array(root, QStringLiteral("inbounds"), QString());
        // Kept apart from the outbound tags, so an inbound and an outbound may carry the same tag.
        QSet<QString> inboundTags;
        for (int i = 0; i < inbounds.size(); ++i) {
            // The line is empty for every type but tun, so the result lists the tun inbounds in
            // document order.
            const QString line = checkInbound(inbounds[i], i, inboundTags);
            if (!line.isEmpty())
                config.tunLines << line;
        }

        // These two come last because a DNS detour and the outbound of a rule are looked up in
        // m_outboundTags, which has to be complete by then.
        checkDns(d.object(root, QStringLiteral("dns"), QStringLiteral("dns")));
        checkRoute(d.object(root, QStringLiteral("route"), QStringLiteral("route")));
        return config;
    }

private:
    void checkLog(const QJsonObject& log) {
        const QString path = QStringLiteral("log");
        d.onlyMembers(log, path, keys({"disabled", "level", "output", "timestamp"}));
        // The result is dropped; the call is there to refuse a value of the wrong type.
        d.boolean(log, QStringLiteral("disabled"), path);
        d.boolean(log, QStringLiteral("timestamp"), path);
        d.string(log, QStringLiteral("output"), path);
        // An absent level passes. The comparison is exact, so "info" is accepted and "INFO" is
        // refused.
        const QString level = d.string(log, QStringLiteral("level"), path);
        if (!level.isEmpty() &&
            !keys({"trace", "debug", "info", "warn", "warning", "error", "fatal", "panic"}).contains(level))
            refuse(QStringLiteral("unknown log level: ") + level);
    }

    // Untagged entries are skipped, so any number of them may coexist, but nothing can refer to
    // them. The duplicate test comes before the insert, since a set would silently absorb the
    // second one.
    void addOutboundTag(const QString& tag) {
        if (tag.isEmpty())
            return;
        if (m_outboundTags.contains(tag))
            refuse(QStringLiteral("duplicate outbound/endpoint tag: ") + tag);
        m_outboundTags.insert(tag);
    }

    // Vless and direct have their members checked. The other listed types are accepted by name
    // alone, and an unlisted or absent type is refused.
    void checkOutbound(const QJsonValue& value, int index) {
        const QString path = QStringLiteral("outbounds[%1]").arg(index);
        if (!value.isObject())
            d.decodeError(path, QStringLiteral("cannot unmarshal %1 into outbound").arg(goType(value)));
        const QJsonObject outbound = value.toObject();
        const QString type = d.string(outbound, QStringLiteral("type"), path);
        const QString tag = d.string(outbound, QStringLiteral("tag"), path);
        if (type == QLatin1String("vless")) {
            d.onlyMembers(outbound, path,
                          with(kDialFields, {"type", "tag", "server", "server_port", "uuid", "flow",
                                             "network", "tls", "packet_encoding", "multiplex", "transport"}));
            checkVless(outbound, path, index);
        } else if (type == QLatin1String("direct")) {
            d.onlyMembers(outbound, path,
                          with(kDialFields, {"type", "tag", "override_address", "override_port"}));
        } else if (!keys({"block", "dns", "socks", "http", "shadowsocks", "vmess", "trojan", "wireguard",
                          "hysteria", "shadowtls", "tuic", "hysteria2", "anytls", "tor", "ssh", "selector",
                          "urltest"})
                        .contains(type)) {
            refuse(QStringLiteral("create service: initialize outbound[%1]: unknown outbound type: %2")
                       .arg(index)
                       .arg(type));
        }
        // Added only after the outbound has passed its own checks, so a bad outbound with a
        // repeated tag is reported for its content first.
        addOutboundTag(tag);
    }

    // Works in two layers: types and member names are checked at every level whether or not TLS is
    // on, while the meaning of the fingerprint and the reality keys is checked only for the parts
    // that are enabled.
    void checkVless(const QJsonObject& outbound, const QString& path, int index) {
        // For values that decode correctly but cannot be used. The prefix differs from that of
        // decode errors and gives the outbound by index: "create service: initialize outbound[0]:
        // ...".
        const auto fail = [index](const QString& reason) {
            refuse(QStringLiteral("create service: initialize outbound[%1]: ").arg(index) + reason);
        };
        d.string(outbound, QStringLiteral("server"), path);
        d.unsignedNumber(outbound.value(QStringLiteral("server_port")), QStringLiteral("server_port"), path,
                         65535);
        const QString uuid = d.string(outbound, QStringLiteral("uuid"), path);
        // An absent uuid arrives as an empty string and fails here, which makes the member
        // mandatory. The message shows one asterisk for each character, so the length can be seen
        // but the value stays out of the output.
        if (!isUuid(uuid))
            fail(QStringLiteral("uuid: incorrect UUID format ") + QString(uuid.size(), QLatin1Char('*')));
        // No flow at all is fine; the only other value accepted is the one compared below.
        const QString flow = d.string(outbound, QStringLiteral("flow"), path);
        if (!flow.isEmpty() && flow != QLatin1String("xtls-rprx-vision"))
            fail(QStringLiteral("unsupported flow: ") + flow);
        d.string(outbound, QStringLiteral("network"), path);

        const QString tlsPath = path + QStringLiteral(".tls");
        // Without a tls section all three nested objects are empty, every switch reads false, and
        // the TLS part passes without further tests.
        const QJsonObject tls = d.object(outbound, QStringLiteral("tls"), path);
        d.onlyMembers(tls, tlsPath,
                      keys({"enabled", "disable_sni", "server_name", "insecure", "alpn", "min_version",
                            "max_version", "cipher_suites", "certificate", "certificate_path", "fragment",
                            "fragment_fallback_delay", "record_fragment", "ech", "utls", "reality"}));
        const bool tlsEnabled = d.boolean(tls, QStringLiteral("enabled"), tlsPath);
        d.string(tls, QStringLiteral("server_name"), tlsPath);
        d.boolean(tls, QStringLiteral("insecure"), tlsPath);
        d.listable(tls, QStringLiteral("alpn"), tlsPath);

        const QString utlsPath = tlsPath + QStringLiteral(".utls");
        const QJsonObject utls = d.object(tls, QStringLiteral("utls"), tlsPath);
        d.onlyMembers(utls, utlsPath, keys({"enabled", "fingerprint"}));
        const bool utlsEnabled = d.boolean(utls, QStringLiteral("enabled"), utlsPath);
        const QString fingerprint = d.string(utls, QStringLiteral("fingerprint"), utlsPath);

        const QString realityPath = tlsPath + QStringLiteral(".reality");
        const QJsonObject reality = d.object(tls, QStringLiteral("reality"), tlsPath);
        d.onlyMembers(reality, realityPath, keys({"enabled", "public_key", "short_id"}));
        const bool realityEnabled = d.boolean(reality, QStringLiteral("enabled"), realityPath);
        const QString publicKey = d.string(reality, QStringLiteral("public_key"), realityPath);
        const QString shortId = d.string(reality, QStringLiteral("short_id"), realityPath);

        // With TLS off, a bad fingerprint or reality key is tolerated as long as its type is
        // right.
        if (tlsEnabled) {
            // An empty fingerprint is accepted, and an unknown one is ignored while utls is
            // disabled.
            if (utlsEnabled && !fingerprint.isEmpty() &&
                !keys({"chrome", "firefox", "edge", "safari", "360", "qq", "ios", "android", "random",
                       "randomized"})
                     .contains(fingerprint))
                fail(QStringLiteral("unknown uTLS fingerprint: ") + fingerprint);
            if (realityEnabled) {
                // Tested before the keys, so a reality section without utls gets this message even
                // if its public key is bad as well.
                if (!utlsEnabled)
                    fail(QStringLiteral("uTLS is required by reality client"));
                // AbortOnBase64DecodingErrors makes the result false on a character outside the
                // URL-safe alphabet; without it Qt would skip such characters and could still
                // return bytes.
                const auto key = QByteArray::fromBase64Encoding(
                    publicKey.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                              QByteArray::AbortOnBase64DecodingErrors);
                // The key must be 32 bytes without padding, which is 43 characters: 43 x 6 = 258
                // bits, enough for the 256 needed. The test for "=" is separate so that a padded
                // spelling is refused whatever the decoder makes of it.
                if (publicKey.isEmpty() || publicKey.contains(QLatin1Char('=')) || !key ||
                    key.decoded.size() != 32)
                    fail(QStringLiteral("decode public_key: invalid key: ") + publicKey);
                // fromHex skips characters that are not hex digits, so its output alone does not
                // prove the text valid. The loop below tests each character, and the lengths are
                // compared as well.
                const QByteArray shortBytes = QByteArray::fromHex(shortId.toLatin1());
                static const QString hexDigits = QStringLiteral("0123456789abcdefABCDEF");
                // At most 16 digits, in whole bytes, which is 8 bytes. "01ab" passes as 2 bytes,
                // "abc" fails for its odd length, "0g" fails on the digit test, and an empty
                // short_id passes.
                bool hex = shortId.size() % 2 == 0 && shortId.size() <= 16;
                for (const QChar c : shortId)
                    hex = hex && hexDigits.contains(c);
                if (!hex || shortBytes.size() * 2 != shortId.size())
                    fail(QStringLiteral("decode short_id[0]: invalid short_id: ") + shortId);
            }
        }

        const QString transportPath = path + QStringLiteral(".transport");
        const QJsonObject transport = d.object(outbound, QStringLiteral("transport"), path);
        // An absent transport and an empty object are treated alike and skip the check. Once any
        // member is present a known type is required: {"path": "/x"} fails with an empty type name
        // in the message.
        if (!transport.isEmpty()) {
            const QString type = d.string(transport, QStringLiteral("type"), transportPath);
            // Starts from the one member every transport has and grows by type. For quic it stays
            // as it is, so any other member there is an unknown field.
            QSet<QString> allowed = keys({"type"});
            if (type == QLatin1String("http"))
                allowed =
                    with(allowed, {"host", "path", "method", "headers", "idle_timeout", "ping_timeout"});
            else if (type == QLatin1String("ws"))
                allowed = with(allowed, {"path", "headers", "max_early_data", "early_data_header_name"});
            else if (type == QLatin1String("grpc"))
                allowed =
                    with(allowed, {"service_name", "idle_timeout", "ping_timeout", "permit_without_stream"});
            else if (type == QLatin1String("httpupgrade"))
                allowed = with(allowed, {"host", "path", "headers"});
            else if (type != QLatin1String("quic"))
                d.decodeError(transportPath, QStringLiteral("unknown transport type: ") + type);
            d.onlyMembers(transport, transportPath, allowed);
        }
    }

    static bool isUuid(const QString& text) {
        // 8-4-4-4-12 hex digits, as github.com/gofrs/uuid reads it in its canonical form.
        if (text.size() != 36)
            return false;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // The hyphens follow from the group lengths: 8, then 8+1+4 = 13, 13+1+4 = 18 and
            // 18+1+4 = 23. The last group fills positions 24 to 35, 12 digits, which gives the
            // total of 36.
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (c != QLatin1Char('-'))
                    return false;
            } else if (!c.isDigit() &&
                       !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) {
                return false;
            }
        }
        return true;
    }

    // Returns the start line of a tun inbound and an empty string for other types, whose members
    // are not examined. The tag set belongs to the caller and grows with each call, which is how
    // duplicates across inbounds are found.
    QString checkInbound(const QJsonValue& value, int index, QSet<QString>& tags) {
        const QString path = QStringLiteral("inbounds[%1]").arg(index);
        if (!value.isObject())
            d.decodeError(path, QStringLiteral("cannot unmarshal %1 into inbound").arg(goType(value)));
        const QJsonObject inbound = value.toObject();
        const QString type = d.string(inbound, QStringLiteral("type"), path);
        const QString tag = d.string(inbound, QStringLiteral("tag"), path);
        QString line;
        if (type == QLatin1String("tun")) {
            d.onlyMembers(inbound, path,
                          keys({"type",
                                "tag",
                                "interface_name",
                                "mtu",
                                "address",
                                "auto_route",
                                "iproute2_table_index",
                                "iproute2_rule_index",
                                "auto_redirect",
                                "auto_redirect_input_mark",
                                "auto_redirect_output_mark",
                                "loopback_address",
                                "strict_route",
                                "route_address",
                                "route_exclude_address",
                                "route_address_set",
                                "route_exclude_address_set",
                                "endpoint_independent_nat",
                                "udp_timeout",
                                "stack",
                                "include_interface",
                                "exclude_interface",
                                "include_uid",
                                "include_uid_range",
                                "exclude_uid",
                                "exclude_uid_range",
                                "include_android_user",
                                "include_package",
                                "exclude_package",
                                "platform"}));
            const QString name = d.string(inbound, QStringLiteral("interface_name"), path);
            d.listable(inbound, QStringLiteral("address"), path);
            d.boolean(inbound, QStringLiteral("auto_route"), path);
            d.boolean(inbound, QStringLiteral("strict_route"), path);
            // The limit is the largest 32-bit unsigned value, 2^32 - 1, so a type error here says
            // uint32.
            d.unsignedNumber(inbound.value(QStringLiteral("mtu")), QStringLiteral("mtu"), path, 4294967295.0);
            // Example: tag "tun-in" with interface_name "morvane0" gives "inbound/tun[tun-in]:
            // started at morvane0". Without either, the first inbound gives "inbound/tun[0]:
            // started at tun0". The name must stay last, since main takes everything after
            // "started at ".
            line = QStringLiteral("inbound/tun[%1]: started at %2")
                       .arg(tag.isEmpty() ? QString::number(index) : tag,
                            name.isEmpty() ? QStringLiteral("tun0") : name);
        } else if (!keys({"mixed", "socks", "http", "direct", "redirect", "tproxy", "shadowsocks", "vmess",
                          "trojan", "naive", "hysteria", "shadowtls", "tuic", "hysteria2", "vless", "anytls"})
                        .contains(type)) {
            refuse(QStringLiteral("create service: initialize inbound[%1]: unknown inbound type: %2")
                       .arg(index)
                       .arg(type));
        }
        // Missing tags are allowed and are not compared with each other.
        if (!tag.isEmpty()) {
            if (tags.contains(tag))
                refuse(QStringLiteral("duplicate inbound tag: ") + tag);
            tags.insert(tag);
        }
        return line;
    }

    // Needs m_outboundTags to be filled. Servers are checked before "final", because the default
    // server is looked up among the tags gathered in the loop. With no dns section, each step
    // finds nothing to check.
    void checkDns(const QJsonObject& dns) {
        const QString path = QStringLiteral("dns");
        d.onlyMembers(
            dns, path,
            keys({"servers", "rules", "final", "strategy", "disable_cache", "disable_expire",
                  "independent_cache", "cache_capacity", "reverse_mapping", "client_subnet", "fakeip"}));
        const QString strategy = d.string(dns, QStringLiteral("strategy"), path);
        if (!strategy.isEmpty() &&
            !keys({"prefer_ipv4", "prefer_ipv6", "ipv4_only", "ipv6_only"}).contains(strategy))
            refuse(QStringLiteral("unknown domain strategy: ") + strategy);
        d.boolean(dns, QStringLiteral("disable_cache"), path);

        // Local to this section: DNS servers have a tag space of their own, separate from inbounds
        // and outbounds.
        QSet<QString> serverTags;
        const QJsonArray servers = d.array(dns, QStringLiteral("servers"), path);
        for (int i = 0; i < servers.size(); ++i) {
            const QString serverPath = QStringLiteral("dns.servers[%1]").arg(i);
            if (!servers[i].isObject())
                d.decodeError(serverPath,
                              QStringLiteral("cannot unmarshal %1 into DNS server").arg(goType(servers[i])));
            const QJsonObject server = servers[i].toObject();
            const QString tag = d.string(server, QStringLiteral("tag"), serverPath);
            const QString type = d.string(server, QStringLiteral("type"), serverPath);
            // Gives the server by index, as servers without a tag are allowed.
            const auto fail = [i](const QString& reason) {
                refuse(QStringLiteral("create service: initialize DNS server[%1]: ").arg(i) + reason);
            };
            // The presence of a type decides which form a server has, and the two accept different
            // members: {"address": "..."} is legal only without a type, {"type": "udp", "server":
            // "..."} only with one.
            if (type.isEmpty()) {
                // The legacy form: one address URL.
                d.onlyMembers(server, serverPath,
                              keys({"tag", "address", "address_resolver", "address_strategy", "strategy",
                                    "detour", "client_subnet"}));
                if (d.string(server, QStringLiteral("address"), serverPath).isEmpty())
                    fail(QStringLiteral("missing address"));
            } else {
                // These types need a non-empty server. The types in the second list are accepted
                // without one.
                static const QSet<QString> typesWithServer =
                    keys({"tcp", "udp", "tls", "quic", "https", "h3"});
                if (!typesWithServer.contains(type) &&
                    !keys({"local", "hosts", "dhcp", "fakeip", "tailscale", "resolved"}).contains(type))
                    d.decodeError(serverPath, QStringLiteral("unknown DNS server type: ") + type);
                d.onlyMembers(
                    server, serverPath,
                    with(kDialFields, {"type", "tag", "server", "server_port", "path", "headers", "tls",
                                       "interface", "inet4_range", "inet6_range", "predefined", "endpoint",
                                       "service", "accept_default_resolvers", "prefer_go"}));
                d.unsignedNumber(server.value(QStringLiteral("server_port")), QStringLiteral("server_port"),
                                 serverPath, 65535);
                if (typesWithServer.contains(type) &&
                    d.string(server, QStringLiteral("server"), serverPath).isEmpty())
                    fail(QStringLiteral("missing server address"));
            }
            // Read for both forms. The detour must be the tag of an outbound or endpoint, so a DNS
            // server cannot be sent through something the document does not define.
            const QString detour = d.string(server, QStringLiteral("detour"), serverPath);
            if (!detour.isEmpty() && !m_outboundTags.contains(detour))
                fail(QStringLiteral("detour outbound not found: ") + detour);
            if (!tag.isEmpty()) {
                if (serverTags.contains(tag))
                    refuse(QStringLiteral("duplicate DNS server tag: ") + tag);
                serverTags.insert(tag);
            }
        }
        // Absent is fine. Otherwise it must match a tagged server, and a server without a tag
        // cannot be chosen this way.
        const QString finalServer = d.string(dns, QStringLiteral("final"), path);
        if (!finalServer.isEmpty() && !serverTags.contains(finalServer))
            refuse(QStringLiteral("create service: default DNS server not found: ") + finalServer);

        const QJsonArray rules = d.array(dns, QStringLiteral("rules"), path);
        for (int i = 0; i < rules.size(); ++i) {
            // Reads leniently, without the decoder: a missing action or one that is not a string
            // becomes empty and passes. Only a non-empty unknown action is refused.
            const QString action = rules[i].toObject().value(QStringLiteral("action")).toString();
            if (!action.isEmpty() &&
                !keys({"route", "route-options", "reject", "predefined"}).contains(action))
                d.decodeError(QStringLiteral("dns.rules[%1]").arg(i),
                              QStringLiteral("unknown rule action: ") + action);
        }
    }

    // Runs last, when every outbound and endpoint tag is known. Rules are checked before "final",
    // so a bad rule is reported ahead of a bad default outbound.
    void checkRoute(const QJsonObject& route) {
        const QString path = QStringLiteral("route");
        d.onlyMembers(
            route, path,
            keys({"rules", "rule_set", "final", "auto_detect_interface", "override_android_vpn",
                  "default_interface", "default_mark", "default_domain_resolver", "default_network_strategy",
                  "default_network_type", "default_fallback_network_type", "default_fallback_delay",
                  "find_process", "geoip", "geosite"}));
        d.boolean(route, QStringLiteral("auto_detect_interface"), path);
        const QJsonArray rules = d.array(route, QStringLiteral("rules"), path);
        for (int i = 0; i < rules.size(); ++i)
            checkRule(rules[i], i);
        const QString finalOutbound = d.string(route, QStringLiteral("final"), path);
        if (!finalOutbound.isEmpty() && !m_outboundTags.contains(finalOutbound))
            refuse(QStringLiteral("create service: default outbound not found: ") + finalOutbound);
    }

    // Checks form first, then meaning: the members and their types, then the action, then what
    // that action requires.
    void checkRule(const QJsonValue& value, int index) {
        const QString path = QStringLiteral("route.rules[%1]").arg(index);
        if (!value.isObject())
            d.decodeError(path, QStringLiteral("cannot unmarshal %1 into rule").arg(goType(value)));
        const QJsonObject rule = value.toObject();
        // Adding two sets gives their union, so route options are legal members under any action,
        // not only "route-options".
        d.onlyMembers(rule, path, kRuleMatchFields + kRouteOptions);
        d.ports(rule, QStringLiteral("port"), path);
        d.listable(rule, QStringLiteral("ip_cidr"), path);
        d.listable(rule, QStringLiteral("domain"), path);
        d.boolean(rule, QStringLiteral("tls_record_fragment"), path);
        const QString outbound = d.string(rule, QStringLiteral("outbound"), path);
        // Not const because the default is filled in below: a rule that only names an outbound,
        // with no action, is treated as "route" and held to the same demands.
        QString action = d.string(rule, QStringLiteral("action"), path);
        if (action.isEmpty())
            action = QStringLiteral("route");
        if (!kRuleActions.contains(action))
            d.decodeError(path, QStringLiteral("unknown rule action: ") + action);
        // Only this action needs an outbound, and the tag must exist. For the other actions an
        // outbound is checked for type and then ignored.
        if (action == QLatin1String("route")) {
            if (outbound.isEmpty())
                refuse(QStringLiteral("create service: initialize rule[%1]: missing outbound").arg(index));
            if (!m_outboundTags.contains(outbound))
                refuse(QStringLiteral("create service: initialize rule[%1]: outbound not found: %2")
                           .arg(index)
                           .arg(outbound));
        }
        if (action == QLatin1String("route-options")) {
            // Looks for at least one option with a real value; false, 0 and "" count as not set.
            // So tls_record_fragment true satisfies the test, while a rule with only
            // tls_record_fragment false is refused as empty.
            bool any = false;
            for (const QString& option : kRouteOptions) {
                const QJsonValue v = rule.value(option);
                any = any || (!v.isUndefined() && !v.isNull() && v != QJsonValue(false) &&
                              v != QJsonValue(0) && v != QJsonValue(QString()));
            }
            if (!any)
                refuse(QStringLiteral("create service: initialize rule[%1]: empty route option rule")
                           .arg(index));
        }
    }

    // Built from the file name in the constructor. It holds no state of the check itself.
    Decoder d;
    // Tags of outbounds and endpoints together, filled by check before the DNS servers and the
    // route look anything up.
    QSet<QString> m_outboundTags;
};

// Falls back when the variable is unset, empty or not a whole decimal number, so "10ms" gives the
// default rather than 10. Negative numbers are passed through, and callers must cope with them.
long envNumber(const char* name, long fallback) {
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const long number = value.toLong(&ok);
    return ok ? number : fallback;
}

// Exactly "1" turns a switch on; "true", "yes" and "0" all leave it off.
bool envSwitch(const char* name) {
    return qgetenv(name) == "1";
}

#ifndef _WIN32
// Stop requests and the burst request are taken by sigwait, never by a default handler (which
// would end the process on SIGUSR1). Blocked before the start lines go out.
sigset_t blockHandledSignals() {
    // Returned so that the waiting calls use the very set that was blocked. SIG_BLOCK adds to the
    // current mask, so calling this a second time changes nothing, and threads started afterwards
    // inherit the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return set;
}
#endif

// -1 means no adapter. Set once by openTun before the relay thread starts and only read from then
// on, so it needs no lock. It stays open until the process ends, because the kernel removes the
// adapter when its descriptor is closed.
int g_tunFd = -1;
// Kept only for the messages about the adapter.
QString g_tunName;

// The adapter of the tun inbound, up, as sing-box leaves it. Fails as sing-box would.
void openTun(const QString& name) {
#ifdef __linux__
    // The kernel takes the name as bytes. The array is a named variable because its data pointer
    // is used again further down, when the adapter is brought up.
    const QByteArray ifname = name.toLocal8Bit();
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        refuse(QStringLiteral("start inbound/tun[tun-in]: open /dev/net/tun: ") +
               QString::fromLocal8Bit(strerror(errno)));
    ifreq request{};
    // IFF_TUN asks for IP packets without Ethernet headers, and IFF_NO_PI leaves out the four-byte
    // prefix. Each read or write is then exactly one bare IP packet, which the relay and the burst
    // rely on.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The request is zeroed first and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated; a longer one is cut.
    std::strncpy(request.ifr_name, ifname.constData(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) < 0)
        refuse(QStringLiteral("start inbound/tun[tun-in]: create %1: ").arg(name) +
               QString::fromLocal8Bit(strerror(errno)));
    // Interface flags are set through a socket, not through the TUN descriptor. This one sends
    // nothing and is closed once the adapter is up.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq flags{};
    std::strncpy(flags.ifr_name, ifname.constData(), IFNAMSIZ - 1);
    // Reads the flags before writing them, so that IFF_UP is added to what the kernel already set
    // instead of replacing it. The chain stops at the first failing call, which leaves errno
    // describing that call.
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &flags) < 0 ||
        (flags.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &flags) < 0))
        refuse(QStringLiteral("start inbound/tun[tun-in]: set %1 up: ").arg(name) +
               QString::fromLocal8Bit(strerror(errno)));
    ::close(control);
    // Published only after every step has worked, so a valid descriptor here means an adapter that
    // is up.
    g_tunFd = fd;
    g_tunName = name;
#else
    refuse(QStringLiteral("start inbound/tun[tun-in]: TUN adapters are only made on Linux: ") + name);
#endif
}

// Carries packets between the adapter and the server, on a thread of its own, until the end.
void startRelay(const QJsonObject& document) {
#ifdef __linux__
    QString server;
    int port = 0;
    // Walks all outbounds without stopping, so with several vless entries the last one is used.
    // The document has passed the check, so the types can be read without testing them again.
    for (const QJsonValue& outbound : document.value(QStringLiteral("outbounds")).toArray()) {
        if (outbound.toObject().value(QStringLiteral("type")).toString() == QLatin1String("vless")) {
            server = outbound.toObject().value(QStringLiteral("server")).toString();
            port = outbound.toObject().value(QStringLiteral("server_port")).toInt();
        }
    }
    // Zeroed first; the port goes in network byte order and inet_pton fills in the address the
    // same way.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    // inet_pton returns 1 only for a dotted IPv4 address, so a host name is refused here rather
    // than resolved. An empty server, left when there is no vless outbound, is refused by the same
    // test.
    if (g_tunFd < 0 || inet_pton(AF_INET, server.toLatin1().constData(), &to.sin_addr) != 1)
        refuse(QStringLiteral("MORVANE_SINGBOX_TUN_RELAY: needs the adapter and an IPv4 server, not ") + server);
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a UDP socket exchanges no packets. It fixes the peer, so send needs no address
    // and datagrams from other senders are not delivered to recv.
    if (udp < 0 || ::connect(udp, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        refuse(QStringLiteral("MORVANE_SINGBOX_TUN_RELAY: udp socket: ") + QString::fromLocal8Bit(strerror(errno)));
    // A local copy, because the lambda captures by value and cannot capture a global.
    const int tun = g_tunFd;
    std::thread([tun, udp] {
        pollfd fds[2] = {{tun, POLLIN, 0}, {udp, POLLIN, 0}};
        // Static to keep 64 KiB off the thread's stack. One buffer serves both directions because
        // each packet is passed on before the next is read, but this allows only a single relay
        // thread.
        static char buffer[65536];
        // No time-out and no way to be told to stop: the thread is detached and ends with the
        // process. It handles at most one packet from each side per round, so neither direction
        // can starve the other.
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                // An interrupted wait is retried; any other poll error ends the relay while the
                // process goes on.
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(tun, buffer, sizeof buffer);
                if (n > 0)
                    (void)::send(udp, buffer, size_t(n), 0); // a refused send is a lost packet
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::recv(udp, buffer, sizeof buffer, 0);
                if (n > 0)
                    (void)::write(tun, buffer, size_t(n));
            }
        }
    }).detach();
    // Printed before main's own start lines, and also under MORVANE_SINGBOX_STALL, since that
    // switch is looked at later.
    say(stdout, QStringLiteral("INFO[0000] relay: %1 <-> %2:%3").arg(g_tunName, server).arg(port));
#else
    (void)document;
    refuse(QStringLiteral("MORVANE_SINGBOX_TUN_RELAY: only on Linux"));
#endif
}

// One IPv4/UDP packet of `size` bytes from 172.19.0.2 to 172.19.0.1 (the tunnel's own network).
QByteArray ipv4Packet(int size) {
    // The size must be at least 28: 20 bytes of IPv4 header and 8 of UDP header are written
    // without a bounds check, and writeTunBurst ensures it. Bytes not set below stay zero,
    // including the UDP checksum, which in IPv4 means that none was computed.
    QByteArray packet(size, '\0');
    auto* b = reinterpret_cast<unsigned char*>(packet.data());
    // Version 4 in the high half; the low half gives the header length in 32-bit words, 5 x 4 = 20
    // bytes.
    b[0] = 0x45;
    // Total length, high byte first: 1000 is 0x03e8, so the bytes are 0x03 and 0xe8.
    b[2] = static_cast<unsigned char>(size >> 8);
    b[3] = static_cast<unsigned char>(size & 0xff);
    b[8] = 64; // time to live
    b[9] = 17; // UDP
    const unsigned char source[] = {172, 19, 0, 2};
    const unsigned char destination[] = {172, 19, 0, 1};
    std::copy(source, source + 4, b + 12);
    std::copy(destination, destination + 4, b + 16);
    // The header checksum adds the ten 16-bit words of the header. Bytes 10 and 11 must still be
    // zero at this point, and every other header byte must already be set.
    unsigned long sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum += (unsigned(b[i]) << 8) | b[i + 1];
    // Carries above 16 bits are added back in. For 1000 bytes the sum is 0x1e122, which folds to
    // 0xe123, and its complement 0x1edc is stored as 0x1e and 0xdc.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    const unsigned checksum = ~sum & 0xffff;
    b[10] = static_cast<unsigned char>(checksum >> 8);
    b[11] = static_cast<unsigned char>(checksum & 0xff);
    // Covers the UDP header and the data, but not the IPv4 header: 980 for a packet of 1000.
    const int udpLength = size - 20;
    b[20] = 0xc3; // source port 50000
    b[21] = 0x50;
    b[22] = 0x00; // destination port 9 (discard)
    b[23] = 0x09;
    b[24] = static_cast<unsigned char>(udpLength >> 8);
    b[25] = static_cast<unsigned char>(udpLength & 0xff);
    return packet;
}

// Runs on the main thread from the wait loop, once for each SIGUSR1 taken. It reports problems as
// log lines and returns instead of refusing, so a failed burst does not end the process.
void writeTunBurst() {
#ifndef _WIN32
    if (g_tunFd < 0) {
        say(stdout, QStringLiteral("WARN[0000] tun: no adapter to write to"));
        return;
    }
    // Read again for each burst. Zero or a negative count writes nothing and still reports 0
    // packets.
    const int packets = int(envNumber("MORVANE_SINGBOX_TUN_PACKETS", 10));
    // Raised to 28 when smaller, the least that ipv4Packet can fill.
    const int size = std::max(28, int(envNumber("MORVANE_SINGBOX_TUN_PACKET_BYTES", 1000)));
    // Built once and sent repeatedly, so all packets of a burst are identical.
    const QByteArray packet = ipv4Packet(size);
    long long written = 0;
    for (int i = 0; i < packets; ++i) {
        // One write is one packet for a TUN descriptor, so the packets cannot be joined into a
        // single larger write.
        const ssize_t n = ::write(g_tunFd, packet.constData(), size_t(packet.size()));
        // The first failure ends the burst without the summary line, so that line appears only
        // when all packets were written.
        if (n < 0) {
            say(stdout, QStringLiteral("ERROR[0000] tun: write to %1: %2")
                            .arg(g_tunName, QString::fromLocal8Bit(strerror(errno))));
            return;
        }
        // Adds up what the kernel accepted, whole IP packets with their headers: 10 packets of
        // 1000 bytes give 10000.
        written += n;
    }
    say(stdout, QStringLiteral("INFO[0000] tun: wrote %1 packets, %2 bytes to %3")
                    .arg(packets)
                    .arg(written)
                    .arg(g_tunName));
#endif
}

// Waits for SIGTERM/SIGINT or the early-exit time. Returns the exit code.
int runUntilTerminated(long exitAfterMs, int exitCode, bool ignoreTerminate) {
#ifndef _WIN32
    // main has blocked these signals already; the call is repeated to get the set for the waits
    // below.
    const sigset_t set = blockHandledSignals();
    timespec deadline{};
    // The monotonic clock is not moved by changes to the system time. A fixed deadline, rather
    // than a fresh time-out for each wait, keeps bursts and ignored signals from pushing the exit
    // back.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += exitAfterMs / 1000;
    // Example: 1500 ms adds 1 second and 500000000 ns. If the clock stood at 700000000 ns, the sum
    // of 1200000000 is carried below into one more second and 200000000 ns. With a negative time
    // the deadline is computed but not used.
    deadline.tv_nsec += (exitAfterMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        int signal = 0;
        if (exitAfterMs >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative; the total is still right. With the deadline at
            // 12.2 s and the clock at 10.9 s it is 2000000000 - 700000000 = 1300000000, so the
            // wait is 1 s and 300000000 ns.
            long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
            // Checked before waiting, so a time of 0 exits straight after the start lines, even if
            // a stop signal is pending.
            if (left <= 0) {
                say(stdout, QStringLiteral("INFO[0000] sing-box exiting early"));
                return exitCode;
            }
            const timespec wait{time_t(left / 1000000000LL), long(left % 1000000000LL)};
            // Takes a blocked signal, including one that arrived before this call, and gives up
            // after the time left. The loop then works out the remaining time anew.
            signal = sigtimedwait(&set, nullptr, &wait);
            if (signal < 0)
                continue; // time-out or interruption: look at the clock again
        } else {
            // Without an early exit there is nothing to time, so this sleeps until one of the
            // three signals arrives.
            if (sigwait(&set, &signal) != 0)
                continue;
        }
        // Handled ahead of the ignore switch, so bursts work in that mode too. Ordinary signals do
        // not queue: several SIGUSR1 sent while one is still pending give a single burst.
        if (signal == SIGUSR1) {
            writeTunBurst();
            continue;
        }
        // The loop goes on after the message, and an early-exit time still applies in this mode.
        if (ignoreTerminate) {
            say(stdout,
                QStringLiteral("WARN[0000] received %1, ignoring")
                    .arg(signal == SIGTERM ? QLatin1String("terminated") : QLatin1String("interrupt")));
            continue;
        }
        say(stdout, QStringLiteral("INFO[0000] sing-box closed"));
        return 0;
    }
#else
    (void)ignoreTerminate;
    // Here the early exit is a plain sleep with no message, and without one the process sleeps
    // until it is killed from outside.
    if (exitAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(exitAfterMs));
        return exitCode;
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // value(0) gives an empty string when there are no arguments, so the bare command falls
    // through to the usage error instead of reading past the list.
    if (args.value(0) == QLatin1String("version")) {
        say(stdout, QStringLiteral("sing-box version 1.12.0 (morvane test stand-in)"));
        return 0;
    }
    // The form is fixed: exactly three arguments in this order. The file then becomes part of most
    // error messages.
    if (args.size() != 3 || args[0] != QLatin1String("run") || args[1] != QLatin1String("-c")) {
        say(stderr, QStringLiteral("FATAL[0000] usage: sing-box run -c FILE"));
        return 1;
    }
    const QString file = args[2];
    // Encloses everything that can refuse, from reading the file to starting the relay, so all of
    // these end in one FATAL line and exit code 1.
    try {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("read config at ") + file + QStringLiteral(": ") + input.errorString());
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
        // Syntax errors are told apart from decode errors by their offset into the file; there is
        // no member path yet.
        if (error.error != QJsonParseError::NoError)
            refuse(QStringLiteral("decode config at ") + file + QStringLiteral(": ") + error.errorString() +
                   QStringLiteral(" at offset ") + QString::number(error.offset));
        // The parser accepts a list at the root as valid JSON, but the check needs an object.
        if (!document.isObject())
            refuse(QStringLiteral("decode config at ") + file +
                   QStringLiteral(": json: cannot unmarshal array into options"));

        // The whole document is checked before anything is created or printed on stdout, so a
        // refused configuration leaves no adapter and no start lines behind.
        const Config config = Checker(file).check(document.object());

#ifndef _WIN32
        // Has to come before startRelay, whose thread inherits the mask: a thread with SIGTERM
        // unblocked could take the signal and end the process by the default action. It also keeps
        // a signal sent right after the start lines pending until the wait begins.
        blockHandledSignals();
#endif
        if (envSwitch("MORVANE_SINGBOX_TUN")) {
            // Only the first tun inbound gets an adapter; value(0) is empty when there is none,
            // which is refused just below.
            const QString line = config.tunLines.value(0);
            const QString marker = QStringLiteral("started at ");
            if (line.isEmpty())
                refuse(QStringLiteral("MORVANE_SINGBOX_TUN: the configuration has no tun inbound"));
            // Takes what follows the last marker, 11 characters long, so a tag containing the same
            // words does not disturb it: "inbound/tun[tun-in]: started at morvane0" gives
            // "morvane0".
            openTun(line.mid(line.lastIndexOf(marker) + marker.size()));
            // Nested because the relay reads and writes the adapter just opened; set without the
            // adapter switch, it does nothing.
            if (envSwitch("MORVANE_SINGBOX_TUN_RELAY"))
                startRelay(document.object());
        }
        // Holds back only the lines below. The check and the adapter have already been done, and
        // the wait that follows is the usual one, early exit included.
        const bool stall = envSwitch("MORVANE_SINGBOX_STALL");
        if (!stall) {
            for (const QString& line : config.tunLines)
                say(stdout, QStringLiteral("INFO[0000] ") + line);
            say(stdout, QStringLiteral("INFO[0000] sing-box started (0.001s)"));
        }
        // The default of -1 means no early exit, and the exit code counts only when an early exit
        // happens; a normal stop returns 0.
        return runUntilTerminated(envNumber("MORVANE_SINGBOX_EXIT_AFTER_MS", -1),
                                  int(envNumber("MORVANE_SINGBOX_EXIT_CODE", 1)),
                                  envSwitch("MORVANE_SINGBOX_IGNORE_TERM"));
    } catch (const Refusal& refusal) {
        // Goes to stderr, leaving stdout to the start and log lines.
        say(stderr, QStringLiteral("FATAL[0000] ") + refusal.reason);
        return 1;
    }
}
