#pragma once

// How a server and its endpoints are read from a JSON object, written once for every form the
// object comes in: a decoded document, or the catalogue reader's own parsed form. `Fields` gives
//   value(key)               the value under key as a Json (null when absent),
//   text(key[, fallback])    lenient::toText of that value, without building a Json for a string,
//   object(key)              std::optional<Fields> for a member that is an object,
//   forEachObject(key, fn)   fn(Fields) for every object in an array member (other items skipped),
//   typeName(key)            the JSON type name of a member ("null" when absent),
//   arraySize(key)           the item count of an array member (0 otherwise),
//   forEachItem(key, fn)     fn(const Fields* object, QString typeName) for every item of an array
//                            member, with a null object for an item that is not one.

#include "core/error.h"
#include "core/json.h"
#include "core/logger.h"
#include "core/plain_text.h"
#include "models/lenient_json.h"
#include "models/vpn_server.h"

#include <QStringBuilder>
#include <algorithm>
#include <cstdint>

namespace morvane::reader {

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline bool isJsonTrue(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

// A decoded document's object.
class JsonFields {
public:
    explicit JsonFields(const Json& object) : m_object(object) {}

    const Json& value(std::string_view key) const { return member(m_object, key); }
    QString text(std::string_view key, const QString& fallback) const {
        return lenient::toText(value(key), fallback);
    }
    std::optional<QString> text(std::string_view key) const { return lenient::toText(value(key)); }

    std::optional<JsonFields> object(std::string_view key) const {
        const Json& value = member(m_object, key);
        return value.is_object() ? std::optional<JsonFields>(JsonFields(value)) : std::nullopt;
    }

    template<class Fn> void forEachObject(std::string_view key, Fn&& fn) const {
        forEachItem(key, [&](const JsonFields* item, const QString&) {
            if (item)
                fn(*item);
        });
    }

    QString typeName(std::string_view key) const { return jsonTypeName(member(m_object, key)); }

    qsizetype arraySize(std::string_view key) const {
        const Json& array = member(m_object, key);
        return array.is_array() ? qsizetype(array.size()) : 0;
    }

    template<class Fn> void forEachItem(std::string_view key, Fn&& fn) const {
        const Json& array = member(m_object, key);
        if (!array.is_array())
            return;
        for (const Json& item : array) {
            if (item.is_object()) {
                const JsonFields fields(item);
                fn(&fields, QString());
            } else {
                fn(nullptr, jsonTypeName(item));
            }
        }
    }

private:
    const Json& m_object;
};

template<class Fields>
const Json& firstPresent(const Fields& fields, const char* key, const char* otherKey, Json& storage) {
    storage = fields.value(key);
    if (storage.is_null())
        storage = fields.value(otherKey);
    return storage;
}

// "fragment_<name>", else "<name>" inside a "fragment" object.
template<class Fields>
std::optional<QString> fragmentSetting(const Fields& fields, const std::optional<Fields>& fragment,
                                       const char* flatKey, const char* nestedKey) {
    const auto& flat = fields.value(flatKey);
    if (!flat.is_null() || !fragment)
        return lenient::toText(flat);
    return lenient::toText(fragment->value(nestedKey));
}

template<class Fields> VpnEndpoint readEndpoint(const Fields& fields, Logger* logger) {
    using namespace lenient;
    VpnEndpoint e;
    Json either;
    e.label = plain::capped(fields.text("label", e.label), plain::kMaxNameLength);
    e.protocol = fields.text("protocol", e.protocol);
    e.host = fields.text("host", e.host);
    e.ip = fields.text("ip", e.ip);
    const Json& port = fields.value("port");
    e.port = toInt(port, e.port);
    if (!port.is_null()) {
        const std::optional<qint64> whole = toWholeNumber(port);
        e.portUsable = whole && *whole >= 1 && *whole <= VpnEndpoint::kMaxPort;
    }
    e.uuid = fields.text("uuid");
    e.flow = fields.text("flow");
    e.network = fields.text("network", e.network);
    e.security = fields.text("security", e.security);
    e.sni = fields.text("sni");
    e.publicKey = toText(firstPresent(fields, "publicKey", "public_key", either));
    e.shortId = toText(firstPresent(fields, "shortId", "short_id", either));
    e.fingerprint = fields.text("fingerprint", e.fingerprint);
    e.spiderX = toText(firstPresent(fields, "spiderX", "spider_x", either), e.spiderX);

    const std::optional<Fields> fragment = fields.object("fragment");
    e.fragmentEnabled =
        toBool(fields.value("fragment_enabled")) || (fragment && toBool(fragment->value("enabled")));
    e.fragmentLength = fragmentSetting(fields, fragment, "fragment_length", "length");
    e.fragmentInterval = fragmentSetting(fields, fragment, "fragment_interval", "interval");
    e.fragmentPackets = fragmentSetting(fields, fragment, "fragment_packets", "packets");

    e.config = toMap(firstPresent(fields, "config", "config_json", either));
    e.isActive = toBool(fields.value("is_active"), true);
    e.priorityOrder = toInt(fields.value("priority_order"), e.priorityOrder);

    if (logger) {
        logger->log(u"ENDPOINT PARSE: " % e.displayName() % u" protocol=" % e.protocol % u" host=" % e.host %
                    u':' % QString::number(e.port) % u" active=" % boolText(e.isActive) % u" priority=" %
                    QString::number(e.priorityOrder) % u" fragment=" % boolText(e.fragmentEnabled));
        if (!e.portUsable)
            logger->log(u"ENDPOINT PARSE: " % e.displayName() % u' ' %
                        VpnEndpoint::unusablePortText(jsonText(port)) % u": not connectable");
    }
    return e;
}

template<class Fields> VpnServer readServer(const Fields& fields, Logger* logger) {
    using namespace lenient;
    VpnServer s;
    s.country = plain::capped(fields.text("country", s.country), plain::kMaxNameLength);

    fields.forEachObject("endpoints",
                         [&](const Fields& item) { s.endpoints.append(readEndpoint(item, logger)); });
    std::stable_sort(s.endpoints.begin(), s.endpoints.end(), [](const VpnEndpoint& a, const VpnEndpoint& b) {
        return a.priorityOrder < b.priorityOrder;
    });
    s.serverName = plain::capped(fields.text("server_name", s.serverName), plain::kMaxNameLength);
    if (logger)
        logger->log(u"ENDPOINT PARSE: " % s.serverName % u" endpoints=" %
                    QString::number(s.endpoints.size()));

    s.id = toInt(fields.value("id"), s.id);
    s.region = plain::capped(fields.text("region", s.country), plain::kMaxNameLength);
    s.flag = VpnServer::countryFlag(s.country);
    s.host = fields.text("host", s.host);
    s.ip = fields.text("ip", s.ip);
    s.isPremium = isJsonTrue(fields.value("is_premium")) || isJsonTrue(fields.value("premium"));

    const auto& types = fields.value("vpn_types");
    if (types.is_array()) {
        for (const Json& item : types) {
            QString type = jsonText(item);
            if (!type.isEmpty())
                s.vpnTypes.append(std::move(type));
        }
    }
    const auto& ports = fields.value("ports");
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

    s.priorityOrder = toInt(fields.value("priority_order"), s.priorityOrder);
    s.status = plain::capped(fields.text("status", s.status), plain::kMaxNameLength);
    s.loadPercent = toInt(fields.value("load_percent"), s.loadPercent);
    s.onlineUsers = toInt(fields.value("online_users"), s.onlineUsers);
    s.healthStatus = plain::capped(fields.text("health_status", s.healthStatus), plain::kMaxNameLength);
    s.configVless = toMap(fields.value("config_vless"));
    s.configTrojan = toMap(fields.value("config_trojan"));
    s.configHysteria2 = toMap(fields.value("config_hysteria2"));
    s.configTuic = toMap(fields.value("config_tuic"));
    s.ping = plain::capped(fields.text("ping", s.ping), plain::kMaxNameLength);
    return s;
}

// The servers of a catalogue answer's body, with their log lines. Fails on a "success" that is not
// true, a "servers" that is not an array, or an item that is not an object.
template<class Fields> QList<VpnServer> readCatalogue(const Fields& body, Logger& logger) {
    if (!isJsonTrue(body.value("success")))
        throw Error(QStringLiteral("Invalid server response"));
    const QString itemsType = body.typeName("servers");
    if (itemsType != QLatin1String("null") && itemsType != QLatin1String("array"))
        throw Error(QStringLiteral("TypeError: expected a JSON array for \"servers\" but got ") + itemsType);

    const LogBatch batch(logger);
    const qsizetype count = body.arraySize("servers");
    logger.log(QStringLiteral("SERVER LOAD: received ") + QString::number(count) +
               QStringLiteral(" servers"));
    QList<VpnServer> servers;
    servers.reserve(count);
    body.forEachItem("servers", [&](const Fields* item, const QString& typeName) {
        if (!item)
            throw Error(QStringLiteral("TypeError: expected a JSON object for a server but got ") + typeName);
        const VpnServer& server = servers.emplace_back(readServer(*item, &logger));
        logger.log(u"SERVER LOAD: " % server.serverName % u" endpoints=" %
                   QString::number(server.endpoints.size()) % u" types=" % server.vpnTypes.join(u',') %
                   u" status=" % server.status % u" region=" % server.region % u" load=" %
                   QString::number(server.loadPercent));
    });
    return servers;
}

} // namespace morvane::reader
