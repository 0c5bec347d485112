/*
 * Creates endpoints and servers from JSON and derives other forms from them. Parsing is handed to
 * the reader functions, with the optional logger passed along. toConfigMap goes the other way and
 * turns an endpoint back into JSON, while the remaining methods give display texts and changed
 * copies.
 */
#include "models/vpn_server.h"

#include "core/json.h"
#include "core/logger.h"
#include "models/vpn_server_reader.h"

#include <QStringBuilder>
#include <algorithm>
#include <cstdint>

namespace morvane {

namespace {

// Absent text becomes JSON null, so the key is still written.
Json optionalText(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json();
}

} // namespace

VpnEndpoint VpnEndpoint::fromJson(const Json& json, Logger* logger) {
    return reader::readEndpoint(reader::JsonFields(json), logger);
}

// Blanks only decide the choice: the label "  " gives "vless:443" with the defaults, but a label
// with text is returned untrimmed.
QString VpnEndpoint::displayName() const {
    if (!label.trimmed().isEmpty())
        return label;
    return protocol % u':' % QString::number(port);
}

Json VpnEndpoint::toConfigMap() const {
    // Starts from a copy, so `config` itself is unchanged and keys not named below survive. For
    // the named keys the endpoint's field wins: a config port of 8443 with `port` at 443 gives
    // 443.
    Json map = config && config->is_object() ? *config : Json::object();
    // ordered_json keeps an existing key in its place on assignment and appends a new one.
    map["host"] = toStd(host);
    map["ip"] = toStd(ip);
    map["port"] = port;
    map["label"] = toStd(label);
    // An absent optional overwrites too: a "uuid" present only in `config` becomes null.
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
    return reader::readServer(reader::JsonFields(json), logger);
}

QString VpnServer::countryFlag(const QString& country) {
    struct Rule {
        QLatin1String needle;
        const char* flag;
    };
    // Searched from the top and the first match wins, so a needle that contains another must stand
    // before it. Needles must be lower case, because the country is lower-cased before the search;
    // "South Korea" matches "korea".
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

// Changes only the copy; this server keeps its old ping.
VpnServer VpnServer::copyWith(const QString& newPing) const {
    VpnServer copy = *this;
    copy.ping = newPing;
    return copy;
}

} // namespace morvane
