#include "services/singbox_config_builder.h"

#include "core/logger.h"
#include "services/vpn_engine_service.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace morvane {

namespace {

const Json& valueOf(const Json& map, const char* key) {
    static const Json none;
    if (!map.is_object())
        return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// Text form of a member; none (absent or null) stays none.
std::optional<QString> textOf(const Json& map, const char* key) {
    const Json& value = valueOf(map, key);
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}

QString textOr(const Json& map, const char* key, const QString& fallback) {
    return textOf(map, key).value_or(fallback);
}

QString nonEmptyTextOr(const Json& map, const char* key, const QString& fallback) {
    const std::optional<QString> text = textOf(map, key);
    return text && !text->isEmpty() ? *text : fallback;
}

qint64 portOf(const Json& map) {
    const std::optional<QString> text = textOf(map, "port");
    if (!text)
        return 443;
    bool ok = false;
    const qint64 port = text->toLongLong(&ok, 10);
    return ok ? port : 443;
}

const Json& firstPresent(const Json& map, const char* key, const char* otherKey) {
    const Json& value = valueOf(map, key);
    return value.is_null() ? valueOf(map, otherKey) : value;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

const std::vector<std::string>& SingboxConfigBuilder::endpointMemberKeys() {
    static const std::vector<std::string> keys = {"host",
                                                  "ip",
                                                  "port",
                                                  "label",
                                                  "uuid",
                                                  "flow",
                                                  "network",
                                                  "security",
                                                  "sni",
                                                  "publicKey",
                                                  "shortId",
                                                  "fingerprint",
                                                  "spiderX",
                                                  "fragment_enabled",
                                                  "fragment_length",
                                                  "fragment_interval",
                                                  "fragment_packets"};
    return keys;
}

bool SingboxConfigBuilder::isFullSingboxConfig(const Json& map) {
    return valueOf(map, "inbounds").is_array() && valueOf(map, "outbounds").is_array();
}

QString SingboxConfigBuilder::buildVlessRealityConfig(const Json& map, Logger& logger) {
    const QString host = textOr(map, "host", QString());
    const qint64 port = portOf(map);
    const QString network = textOr(map, "network", QStringLiteral("tcp")).toLower();
    const QString security = textOr(map, "security", QStringLiteral("reality")).toLower();
    const QString flow = nonEmptyTextOr(map, "flow", QStringLiteral("xtls-rprx-vision"));
    const QString fingerprint = nonEmptyTextOr(map, "fingerprint", QStringLiteral("chrome"));
    const Json& disableFragment = valueOf(map, "disable_fragment");
    const bool fragment = VpnEngineService::toBool(valueOf(map, "fragment_enabled")) &&
                          !(disableFragment.is_boolean() && disableFragment.get<bool>());
    const QString fragmentLength = nonEmptyTextOr(map, "fragment_length", QStringLiteral("80-250"));
    const QString fragmentInterval = nonEmptyTextOr(map, "fragment_interval", QStringLiteral("10-100"));
    const QString fragmentPackets = nonEmptyTextOr(map, "fragment_packets", QStringLiteral("tlshello"));
    const Json& sni = valueOf(map, "sni");
    const Json& uuid = valueOf(map, "uuid");
    const Json& publicKey = firstPresent(map, "publicKey", "public_key");
    const Json& shortId = firstPresent(map, "shortId", "short_id");

    logger.log(QStringLiteral("SINGBOX CONFIG: generating VLESS Reality host=") + host +
               QStringLiteral(" port=") + QString::number(port) + QStringLiteral(" network=") + network +
               QStringLiteral(" security=") + security + QStringLiteral(" flow=") + flow +
               QStringLiteral(" fragment=") + boolText(fragment) + QStringLiteral(" length=") +
               fragmentLength + QStringLiteral(" interval=") + fragmentInterval +
               QStringLiteral(" packets=") + fragmentPackets);

    Json tls = Json::object();
    tls["enabled"] = true;
    tls["server_name"] = sni;
    tls["utls"] = {{"enabled", true}, {"fingerprint", toStd(fingerprint)}};
    tls["reality"] = {
        {"enabled", security == QLatin1String("reality")}, {"public_key", publicKey}, {"short_id", shortId}};
    tls = cleanMap(tls);

    Json proxy = Json::object();
    proxy["type"] = "vless";
    proxy["tag"] = "proxy";
    proxy["server"] = toStd(host);
    proxy["server_port"] = port;
    proxy["uuid"] = uuid;
    proxy["flow"] = toStd(flow);
    proxy["tls"] = tls;
    if (network != QLatin1String("tcp"))
        proxy["transport"] = {{"type", toStd(network)}};
    proxy = cleanMap(proxy);

    Json rules = Json::array();
    if (fragment)
        rules.push_back(cleanMap({{"action", "route-options"}, {"tls_record_fragment", true}}));
    rules.push_back({{"port", 53}, {"action", "hijack-dns"}});
    for (const Json& rule : localDirectRouteRules())
        rules.push_back(rule);

    Json document = Json::object();
    document["log"] = {{"level", "debug"}, {"timestamp", true}};
    document["dns"] = {
        {"servers",
         Json::array({{{"tag", "cloudflare"}, {"type", "tcp"}, {"server", "1.1.1.1"}, {"detour", "proxy"}}})},
        {"final", "cloudflare"},
        {"strategy", "ipv4_only"}};
    document["inbounds"] = Json::array({{{"type", "tun"},
                                         {"tag", "tun-in"},
                                         {"interface_name", kTunnelInterface},
                                         {"address", Json::array({kTunnelAddress})},
                                         {"auto_route", true},
                                         {"strict_route", true}}});
    document["outbounds"] = Json::array({proxy, {{"type", "direct"}, {"tag", "direct"}}});
    document["route"] = {{"auto_detect_interface", true}, {"rules", rules}, {"final", "proxy"}};
    document = cleanMap(document);

    const QString text = dumpJson(document);
    logger.log(QStringLiteral("SINGBOX CONFIG: generated ") + QString::number(text.size()) +
               QStringLiteral(" bytes"));

    logger.log(QStringLiteral("SINGBOX CONFIG JSON: ") + dumpJson(maskSecrets(document)));
    return text;
}

bool SingboxConfigBuilder::isSecretMember(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static constexpr std::string_view exact[] = {"uuid", "psk", "auth", "auth_str", "key"};
    static constexpr std::string_view within[] = {"password",     "passwd",         "private_key",
                                                  "privatekey",   "pre_shared_key", "preshared_key",
                                                  "presharedkey", "secret",         "token"};
    for (const std::string_view candidate : exact)
        if (lower == candidate)
            return true;
    for (const std::string_view candidate : within)
        if (lower.find(candidate) != std::string::npos)
            return true;
    return false;
}

namespace {

Json maskedTexts(Json value) {
    if (value.is_string())
        return toStd(QString(jsonText(value).size(), QLatin1Char('*')));
    if (value.is_array())
        for (Json& item : value)
            item = maskedTexts(std::move(item));
    return value;
}

} // namespace

Json SingboxConfigBuilder::maskSecrets(Json document) {
    if (document.is_object()) {
        for (auto& [name, value] : document.items()) {
            if (isSecretMember(name) && (value.is_string() || value.is_array()))
                value = maskedTexts(std::move(value));
            else
                value = maskSecrets(std::move(value));
        }
    } else if (document.is_array()) {
        for (Json& item : document)
            item = maskSecrets(std::move(item));
    }
    return document;
}

QString SingboxConfigBuilder::buildFullConfig(const Json& map, Logger& logger) {
    logger.log(QStringLiteral("SINGBOX CONFIG: using full config from API"));
    Json document = map.is_object() ? map : Json::object();
    for (const std::string& key : endpointMemberKeys())
        document.erase(key);
    return dumpJson(withLocalDirectRoutes(document));
}

Json SingboxConfigBuilder::withLocalDirectRoutes(const Json& map) {
    Json result = map.is_object() ? map : Json::object();
    if (valueOf(result, "outbounds").is_array()) {
        Json& outbounds = result["outbounds"];
        bool hasDirect = false;
        for (const Json& outbound : outbounds)
            hasDirect = hasDirect || (outbound.is_object() && valueOf(outbound, "tag") == "direct");
        if (!hasDirect)
            outbounds.push_back({{"type", "direct"}, {"tag", "direct"}});
    }
    Json route = valueOf(result, "route").is_object() ? result["route"] : Json::object();
    route["rules"] = mergeLocalDirectRoutes(valueOf(route, "rules"));
    result["route"] = std::move(route);
    return result;
}

Json SingboxConfigBuilder::mergeLocalDirectRoutes(const Json& rules) {
    const Json list = rules.is_array() ? rules : Json::array();
    const auto hasAction = [](const Json& rule, const char* action) {
        return rule.is_object() && valueOf(rule, "action") == action;
    };
    Json merged = Json::array();
    auto it = list.begin();
    for (; it != list.end() && hasAction(*it, "route-options"); ++it)
        merged.push_back(*it);
    merged.push_back({{"port", 53}, {"action", "hijack-dns"}});
    for (const Json& rule : localDirectRouteRules())
        merged.push_back(rule);
    for (; it != list.end(); ++it)
        if (!hasAction(*it, "hijack-dns"))
            merged.push_back(*it);
    return merged;
}

QStringList SingboxConfigBuilder::localDirectNetworks() {
    return {QStringLiteral("192.168.0.0/16"), QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"),
            QStringLiteral("127.0.0.0/8")};
}

Json SingboxConfigBuilder::localDirectRouteRules() {
    Json networks = Json::array();
    for (const QString& network : localDirectNetworks())
        networks.push_back(toStd(network));
    return Json::array(
        {{{"ip_cidr", networks},
          {"action", "route"},
          {"outbound", "direct"}},
         {{"domain", Json::array({"localhost"})}, {"action", "route"}, {"outbound", "direct"}}});
}

Json SingboxConfigBuilder::cleanMap(const Json& map) {
    Json cleaned = Json::object();
    if (!map.is_object())
        return cleaned;
    for (const auto& [key, value] : map.items()) {
        if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
            continue;
        if (value.is_object()) {
            Json inner = cleanMap(value);
            if (!inner.empty())
                cleaned[key] = std::move(inner);
            continue;
        }
        cleaned[key] = value;
    }
    return cleaned;
}

} // namespace morvane
