/*
 * Builds, encodes and checks the JSON lines that the client and the service exchange. On the way
 * in, parseRequest() goes from the outside inwards: size, JSON shape, id, version, op, permitted
 * members, then the op's own values. The small checkers it uses either return a usable value or
 * throw an Error through refuse(), so the first fault ends the whole request. blockRulesToJson()
 * and blockRulesFromJson() are the two directions of one format and must change together, along
 * with the table of members where an op gains one.
 */
#include "platform/service_protocol.h"

#include "core/error.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <limits>
#include <map>
#include <set>

namespace morvane::ServiceProtocol {

namespace {

constexpr int kMaxHostLength = 253;
constexpr int kMaxProtocolLength = 32;
constexpr int kMaxInterfaceLength = 15; // IFNAMSIZ less its terminator
constexpr int kMaxNetworks = 64;
constexpr int kMaxDestinations = 256;

// Doesn't return, so the code after a failed check can rely on what was checked.
[[noreturn]] void refuse(const QString& reason) {
    throw Error(reason);
}

QString named(std::string_view key) {
    return QLatin1Char('"') + QString::fromUtf8(key.data(), qsizetype(key.size())) + QLatin1Char('"');
}

// The members each op may carry besides version, id and op.
const std::map<std::string, std::set<std::string>>& opMembers() {
    // This table is also the list of known ops: parseRequest() refuses an op without an entry,
    // even one with no members of its own. kExited has none because it is an event, not a request.
    static const std::map<std::string, std::set<std::string>> members{
        {kClaim, {}},       {kRelease, {}},      {kConnect, {"map", "host", "port", "protocol"}},
        {kDisconnect, {}},  {kStatus, {}},       {kBlockApply, {"rules"}},
        {kBlockRemove, {}}, {kBlockInPlace, {}}, {kBlockAccess, {}},
    };
    return members;
}

void onlyMembers(const Json& object, const std::set<std::string>& allowed, const QString& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key()))
            refuse(QStringLiteral("unknown member ") + named(it.key()) + QStringLiteral(" in ") + where);
    }
}

// A member given as null counts as missing. The result refers into `object` and is valid only as
// long as that lives.
const Json& required(const Json& object, std::string_view key, const QString& where) {
    const Json& value = member(object, key);
    if (value.is_null())
        refuse(QStringLiteral("missing ") + named(key) + QStringLiteral(" in ") + where);
    return value;
}

QString text(const Json& object, std::string_view key, int maxLength, const QString& where) {
    const Json& value = required(object, key, where);
    if (!value.is_string())
        refuse(named(key) + QStringLiteral(" must be a text"));
    const QString result = jsonText(value);
    // The length is counted in QString's UTF-16 units, not in bytes, and an empty text is refused.
    if (result.isEmpty() || result.size() > maxLength)
        refuse(named(key) + QStringLiteral(" must be 1 to %1 characters long").arg(maxLength));
    return result;
}

int port(const Json& object, std::string_view key, const QString& where) {
    const Json& value = required(object, key, where);
    // Only a whole number: 443.5, "443" and true are refused alike.
    if (!value.is_number_integer() || value.get<qint64>() < 1 || value.get<qint64>() > 65535)
        refuse(named(key) + QStringLiteral(" must be a port from 1 to 65535"));
    return int(value.get<qint64>());
}

// A plain address: no scope id, no spaces, nothing but what QHostAddress reads back the same.
QHostAddress address(const QString& value, const QString& what) {
    QHostAddress parsed;
    // The '%' is looked for in the text itself, so fe80::1%eth0 is refused before it is parsed.
    // The error quotes at most 64 characters of the input.
    if (value.contains(QLatin1Char('%')) || !parsed.setAddress(value) || !parsed.scopeId().isEmpty())
        refuse(what + QStringLiteral(" is not an IP address: ") + value.left(64));
    return parsed;
}

QString network(const Json& value, const QString& what) {
    if (!value.is_string())
        refuse(what + QStringLiteral(" must be texts"));
    const QString text = jsonText(value);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QHostAddress base = address(slash < 0 ? text : text.left(slash), what);
    if (slash >= 0) {
        bool numeric = false;
        const int length = text.mid(slash + 1).toInt(&numeric);
        const int maxLength = base.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        // Writing the number out again refuses other spellings of it: "/08" reads as 8, but "8" is
        // not "08". For IPv4, "/32" passes and "/33" doesn't.
        if (!numeric || length < 0 || length > maxLength || text.mid(slash + 1) != QString::number(length))
            refuse(what + QStringLiteral(" has no valid prefix length: ") + text.left(64));
    }
    return text;
}

// A missing list is an empty one, but a single bad entry refuses the whole list. 64 entries pass,
// 65 don't.
QStringList networks(const Json& rules, std::string_view key) {
    const Json& list = member(rules, key);
    if (list.is_null())
        return {};
    if (!list.is_array() || list.size() > kMaxNetworks)
        refuse(named(key) + QStringLiteral(" must be a list of at most %1 networks").arg(kMaxNetworks));
    QStringList result;
    for (const Json& entry : list)
        result << network(entry, named(key));
    return result;
}

void checkConnect(const Json& message) {
    const QString where = QStringLiteral("connect");
    if (!required(message, "map", where).is_object())
        refuse(QStringLiteral("\"map\" must be an object"));
    const QString host = text(message, "host", kMaxHostLength, where);
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$"));
    QHostAddress ignored;
    // An IPv4 address already fits the host name pattern, being digits and dots. The second test
    // is for IPv6, such as 2001:db8::1, whose colons the pattern doesn't allow.
    if (!hostName.match(host).hasMatch() &&
        !(ignored.setAddress(host) && ignored.scopeId().isEmpty() && !host.contains(QLatin1Char('%'))))
        refuse(QStringLiteral("\"host\" is neither a host name nor an IP address"));
    // Called only for its refusal; the number stays in the message.
    port(message, "port", where);
    static const QRegularExpression protocolName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!protocolName.match(text(message, "protocol", kMaxProtocolLength, where)).hasMatch())
        refuse(QStringLiteral("\"protocol\" must be letters, digits, '-' or '_'"));
}

} // namespace

QString inUseByAnotherUser() {
    return QStringLiteral("The VPN is in use by another user on this computer");
}

Request parseRequest(const QByteArray& line, qint64* idOut) {
    // Tested before parsing, so no work is spent on an oversized line.
    if (line.size() > kMaxMessageBytes)
        refuse(QStringLiteral("request too long"));
    Json message;
    try {
        message = parseJson(line);
    } catch (...) {
        refuse(QStringLiteral("request is not JSON"));
    }
    if (!message.is_object())
        refuse(QStringLiteral("request is not a JSON object"));
    const Json& id = member(message, "id");
    if (!id.is_number_integer() || id.get<qint64>() < 0 ||
        id.get<qint64>() > std::numeric_limits<qint32>::max())
        refuse(QStringLiteral("\"id\" must be a whole number from 0 to 2147483647"));
    // Set as early as possible: a refusal of the version, op or members can then name the request.
    // If the id itself is bad, *idOut keeps the caller's value.
    if (idOut)
        *idOut = id.get<qint64>();
    const Json& version = member(message, "version");
    // Comes before the op, so a client of another version hears about the version and not about an
    // unknown op.
    if (!version.is_number_integer() || version.get<qint64>() != kVersion)
        refuse(QStringLiteral("unsupported protocol version (this service speaks version %1)").arg(kVersion));
    const Json& op = member(message, "op");
    if (!op.is_string())
        refuse(QStringLiteral("\"op\" must be a text"));
    const auto known = opMembers().find(op.get<std::string>());
    if (known == opMembers().end())
        refuse(QStringLiteral("unknown op ") + named(op.get<std::string>().substr(0, 32)));
    // A copy, because the three common members are added to it and the table is shared by all
    // requests.
    std::set<std::string> allowed = known->second;
    allowed.insert({"version", "id", "op"});
    onlyMembers(message, allowed, named(known->first));
    // Both branches run only for their refusals. The BlockRules built here are discarded, and the
    // request carries the JSON on.
    if (known->first == kConnect)
        checkConnect(message);
    else if (known->first == kBlockApply)
        blockRulesFromJson(required(message, "rules", named(kBlockApply)));
    // `id` and `op` refer into `message`. The braces evaluate from left to right, so both are read
    // before the message is moved away.
    return Request{id.get<qint64>(), jsonText(op), std::move(message)};
}

QByteArray encode(const Json& message) {
    // The indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so
    // the added newline is the only one. Invalid UTF-8 is replaced instead of making dump() throw.
    return QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

// Checks only the size and that it is an object; the id and event are left to
// ServiceClient::readReplies(), which skips a line refused here.
Json parseMessage(const QByteArray& line) {
    if (line.size() > kMaxMessageBytes)
        refuse(QStringLiteral("message from the service too long"));
    Json message;
    try {
        message = parseJson(line);
    } catch (...) {
        refuse(QStringLiteral("message from the service is not JSON"));
    }
    if (!message.is_object())
        refuse(QStringLiteral("message from the service is not a JSON object"));
    return message;
}

Json request(const char* op) {
    Json message = Json::object();
    message["op"] = op;
    return message;
}

Json okReply(qint64 id) {
    Json reply = Json::object();
    reply["version"] = kVersion;
    reply["id"] = id;
    reply["ok"] = true;
    return reply;
}

Json errorReply(std::optional<qint64> id, const QString& error) {
    Json reply = Json::object();
    reply["version"] = kVersion;
    // Without a readable id the reply carries null, not 0, which is a valid id. ServiceClient
    // matches only whole-number ids, so no call receives such a reply.
    reply["id"] = id ? Json(*id) : Json(nullptr);
    reply["ok"] = false;
    reply["error"] = toStd(error);
    return reply;
}

// Checks no limits: 65 networks are written here without complaint and refused by
// blockRulesFromJson(). Empty lists are written as empty arrays, which read back the same as
// missing ones.
Json blockRulesToJson(const BlockRules& rules) {
    Json json = Json::object();
    json["tunnelInterface"] = toStd(rules.tunnelInterface);
    Json tunnelNetworks = Json::array();
    for (const QString& network : rules.tunnelNetworks)
        tunnelNetworks.push_back(toStd(network));
    json["tunnelNetworks"] = std::move(tunnelNetworks);
    Json destinations = Json::array();
    for (const BlockRules::Destination& destination : rules.destinations) {
        Json entry = Json::object();
        entry["address"] = toStd(destination.address.toString());
        entry["port"] = destination.port;
        destinations.push_back(std::move(entry));
    }
    json["destinations"] = std::move(destinations);
    Json localNetworks = Json::array();
    for (const QString& network : rules.localNetworks)
        localNetworks.push_back(toStd(network));
    json["localNetworks"] = std::move(localNetworks);
    return json;
}

BlockRules blockRulesFromJson(const Json& json) {
    if (!json.is_object())
        refuse(QStringLiteral("\"rules\" must be an object"));
    onlyMembers(json, {"tunnelInterface", "tunnelNetworks", "destinations", "localNetworks"},
                QStringLiteral("\"rules\""));
    BlockRules rules;
    // The interface is the one member that must be present; the three lists may be left out.
    rules.tunnelInterface = text(json, "tunnelInterface", kMaxInterfaceLength, QStringLiteral("\"rules\""));
    static const QRegularExpression interfaceName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!interfaceName.match(rules.tunnelInterface).hasMatch())
        refuse(QStringLiteral("\"tunnelInterface\" must be letters, digits, '.', '-' or '_'"));
    rules.tunnelNetworks = networks(json, "tunnelNetworks");
    rules.localNetworks = networks(json, "localNetworks");
    const Json& destinations = member(json, "destinations");
    if (!destinations.is_null()) {
        if (!destinations.is_array() || destinations.size() > kMaxDestinations)
            refuse(QStringLiteral("\"destinations\" must be a list of at most %1 entries")
                       .arg(kMaxDestinations));
        // One bad destination refuses the rules as a whole, so a caller never gets a partly filled
        // BlockRules.
        for (const Json& entry : destinations) {
            if (!entry.is_object())
                refuse(QStringLiteral("\"destinations\" must hold objects"));
            onlyMembers(entry, {"address", "port"}, QStringLiteral("\"destinations\""));
            const QString where = QStringLiteral("a destination");
            const Json& addressValue = required(entry, "address", where);
            if (!addressValue.is_string())
                refuse(QStringLiteral("\"address\" must be a text"));
            BlockRules::Destination destination;
            destination.address = address(jsonText(addressValue), QStringLiteral("\"address\""));
            // The cast loses nothing, as port() has already limited the value to 65535.
            destination.port = quint16(port(entry, "port", where));
            rules.destinations << destination;
        }
    }
    return rules;
}

} // namespace morvane::ServiceProtocol
