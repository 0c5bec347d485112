#include "models/vpn_server.h"

#include "core/json.h"
#include "core/logger.h"
#include "models/lenient_json.h"

#include <QStringBuilder>
#include <algorithm>
#include <cstdint>

namespace morvane {

namespace {

const Json kNone;

bool isJsonTrue(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

Json optionalText(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json();
}

// "fragment_<name>", else "<name>" inside a "fragment" object.
std::optional<QString> fragmentSetting(const Json& json, const Json& fragment, const char* flatKey,
                                       const char* nestedKey) {
    const Json& flat = member(json, flatKey);
    return lenient::toText(flat.is_null() ? member(fragment, nestedKey) : flat);
}

} // namespace

VpnEndpoint VpnEndpoint::fromJson(const Json& json, Logger* logger) {
    using namespace lenient;
    VpnEndpoint e;
    e.label = toText(member(json, "label"), e.label);
    e.protocol = toText(member(json, "protocol"), e.protocol);
    e.host = toText(member(json, "host"), e.host);
    e.ip = toText(member(json, "ip"), e.ip);
    e.port = toInt(member(json, "port"), e.port);
    e.uuid = toText(member(json, "uuid"));
    e.flow = toText(member(json, "flow"));
    e.network = toText(member(json, "network"), e.network);
    e.security = toText(member(json, "security"), e.security);
    e.sni = toText(member(json, "sni"));
    e.publicKey = toText(firstPresent(json, "publicKey", "public_key"));
    e.shortId = toText(firstPresent(json, "shortId", "short_id"));
    e.fingerprint = toText(member(json, "fingerprint"), e.fingerprint);
    e.spiderX = toText(firstPresent(json, "spiderX", "spider_x"), e.spiderX);

    const Json& fragmentValue = member(json, "fragment");
    const Json& fragment = fragmentValue.is_object() ? fragmentValue : kNone;
    e.fragmentEnabled = toBool(member(json, "fragment_enabled")) || toBool(member(fragment, "enabled"));
    e.fragmentLength = fragmentSetting(json, fragment, "fragment_length", "length");
    e.fragmentInterval = fragmentSetting(json, fragment, "fragment_interval", "interval");
    e.fragmentPackets = fragmentSetting(json, fragment, "fragment_packets", "packets");

    e.config = toMap(firstPresent(json, "config", "config_json"));
    e.isActive = toBool(member(json, "is_active"), true);
    e.priorityOrder = toInt(member(json, "priority_order"), e.priorityOrder);

    if (logger) {
        logger->log(u"ENDPOINT PARSE: " % e.displayName() % u" protocol=" % e.protocol % u" host=" % e.host %
                    u':' % QString::number(e.port) % u" active=" % boolText(e.isActive) % u" priority=" %
                    QString::number(e.priorityOrder) % u" fragment=" % boolText(e.fragmentEnabled));
    }
    return e;
}

QString VpnEndpoint::displayName() const {
    if (!label.trimmed().isEmpty())
        return label;
    return protocol % u':' % QString::number(port);
}

Json VpnEndpoint::toConfigMap() const {
    Json map = config && config->is_object() ? *config : Json::object();
    // ordered_json keeps an existing key in its place on assignment and appends a new one.
    map["host"] = toStd(host);
    map["ip"] = toStd(ip);
    map["port"] = port;
    map["label"] = toStd(label);
    map["uuid"] = optionalText(uuid);
    map["flow"] = optionalText(flow);
    map["network"] = toStd(network);
    map["security"] = toStd(security);
    map["sni"] = optionalText(sni);
    map["publicKey"] = optionalText(publicKey);
    map["shortId"] = optionalText(shortId);
    map["fingerprint"] = toStd(fingerprint);
    map["spiderX"] = toStd(spiderX);
    map["fragment_enabled"] = fragmentEnabled;
    map["fragment_length"] = optionalText(fragmentLength);
    map["fragment_interval"] = optionalText(fragmentInterval);
    map["fragment_packets"] = optionalText(fragmentPackets);
    return map;
}

VpnServer VpnServer::fromJson(const Json& json, Logger* logger) {
    using namespace lenient;
    VpnServer s;
    s.country = toText(member(json, "country"), s.country);

    const Json& endpoints = member(json, "endpoints");
    if (endpoints.is_array()) {
        s.endpoints.reserve(qsizetype(endpoints.size()));
        for (const Json& item : endpoints)
            if (item.is_object())
                s.endpoints.append(VpnEndpoint::fromJson(item, logger));
        std::stable_sort(
            s.endpoints.begin(), s.endpoints.end(),
            [](const VpnEndpoint& a, const VpnEndpoint& b) { return a.priorityOrder < b.priorityOrder; });
    }
    s.serverName = toText(member(json, "server_name"), s.serverName);
    if (logger)
        logger->log(u"ENDPOINT PARSE: " % s.serverName % u" endpoints=" %
                    QString::number(s.endpoints.size()));

    s.id = toInt(member(json, "id"), s.id);
    s.region = toText(member(json, "region"), s.country);
    s.flag = countryFlag(s.country);
    s.host = toText(member(json, "host"), s.host);
    s.ip = toText(member(json, "ip"), s.ip);
    s.isPremium = isJsonTrue(member(json, "is_premium")) || isJsonTrue(member(json, "premium"));

    const Json& types = member(json, "vpn_types");
    if (types.is_array()) {
        for (const Json& item : types) {
            QString type = jsonText(item);
            if (!type.isEmpty())
                s.vpnTypes.append(std::move(type));
        }
    }
    const Json& ports = member(json, "ports");
    if (ports.is_array()) {
        for (const Json& item : ports) {
            // An integer's text form is its decimal digits, so it needs no round trip through text.
            if (item.is_number_integer() &&
                (!item.is_number_unsigned() || item.get<quint64>() <= quint64(INT64_MAX)))
                s.ports.append(item.get<qint64>());
            else if (!item.is_number_integer())
                if (const auto port = parseDecimal(jsonText(item)))
                    s.ports.append(*port);
        }
    }

    s.priorityOrder = toInt(member(json, "priority_order"), s.priorityOrder);
    s.status = toText(member(json, "status"), s.status);
    s.loadPercent = toInt(member(json, "load_percent"), s.loadPercent);
    s.onlineUsers = toInt(member(json, "online_users"), s.onlineUsers);
    s.healthStatus = toText(member(json, "health_status"), s.healthStatus);
    s.configVless = toMap(member(json, "config_vless"));
    s.configTrojan = toMap(member(json, "config_trojan"));
    s.configHysteria2 = toMap(member(json, "config_hysteria2"));
    s.configTuic = toMap(member(json, "config_tuic"));
    s.ping = toText(member(json, "ping"), s.ping);
    return s;
}

QString VpnServer::countryFlag(const QString& country) {
    struct Rule {
        QLatin1String needle;
        const char* flag;
    };
    static const Rule rules[] = {
        {QLatin1String("singapore"), "🇸🇬"}, {QLatin1String("thailand"), "🇹🇭"},
        {QLatin1String("japan"), "🇯🇵"},     {QLatin1String("korea"), "🇰🇷"},
        {QLatin1String("myanmar"), "🇲🇲"},   {QLatin1String("united states"), "🇺🇸"},
        {QLatin1String("usa"), "🇺🇸"},       {QLatin1String("united kingdom"), "🇬🇧"},
        {QLatin1String("uk"), "🇬🇧"},        {QLatin1String("germany"), "🇩🇪"},
        {QLatin1String("france"), "🇫🇷"},
    };
    const QString lower = country.toLower();
    for (const Rule& rule : rules)
        if (lower.contains(rule.needle))
            return QString::fromUtf8(rule.flag);
    return QStringLiteral("🌐");
}

VpnServer VpnServer::copyWith(const QString& newPing) const {
    VpnServer copy = *this;
    copy.ping = newPing;
    return copy;
}

} // namespace morvane
