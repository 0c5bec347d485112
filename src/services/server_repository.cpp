/*
 * Loads the server catalogue from the backend and turns it into VpnServer records, keeping the
 * last result in a timed cache. getServers answers from the cache or sends the request and hands
 * the body to parseCatalogue. That tries simdjson first and wraps the root object in SimdFields; a
 * body it cannot use goes through ApiClient::decodeStrict and reader::JsonFields instead. Both
 * wrappers feed the same reader::readCatalogue, so SimdFields has to answer as the general reader
 * would for the same text.
 */
#include "services/server_repository.h"

#include "core/error.h"
#include "core/logger.h"
#include "models/vpn_server_reader.h"
#include "services/api_client.h"

#include <QStringBuilder>
#include <QVarLengthArray>
#include <simdjson.h>

namespace morvane {

namespace {

const QString kServersPath = QStringLiteral("/app/servers");
constexpr std::size_t kMaxNesting = 256; // as deep as the general reader goes

// The fast reader's parsed object, as the shared record readers see it. Values are handed over as
// Json, built only for the members a record reads; a repeated key means its last value, as with
// the general reader.
class SimdFields {
public:
    // The members are listed once, so that each lookup compares keys without walking the document.
    explicit SimdFields(simdjson::dom::object object) {
        // The keys and elements stored here point into the parser's document. A SimdFields, nested
        // ones included, is therefore usable only while that parser lives and has not parsed
        // anything else.
        for (const auto field : object)
            m_fields.push_back({field.key, field.value});
    }

    // An absent key and an explicit null both come back as a null Json.
    Json value(std::string_view key) const {
        const auto found = find(key);
        return found ? toJson(*found) : Json();
    }

    // A string straight from the parsed text; anything else as the general reader reads it.
    QString text(std::string_view key, const QString& fallback) const { return text(key).value_or(fallback); }
    std::optional<QString> text(std::string_view key) const {
        const auto found = find(key);
        if (found && found->type() == simdjson::dom::element_type::STRING)
            return fromUtf8(found->get_string().value_unsafe());
        // An absent key gives nothing, which lets the overload above supply its fallback. A
        // present value that is not a string, such as 12, is converted by lenient::toText.
        return found ? lenient::toText(toJson(*found)) : std::nullopt;
    }

    std::optional<SimdFields> object(std::string_view key) const {
        const auto found = find(key);
        if (!found || found->type() != simdjson::dom::element_type::OBJECT)
            return std::nullopt;
        // value_unsafe() skips simdjson's error check, so it is valid only after the type test
        // above; the other accessors follow the same pattern.
        return SimdFields(found->get_object().value_unsafe());
    }

    template<class Fn> void forEachObject(std::string_view key, Fn&& fn) const {
        // Items that are not objects arrive as nullptr and are passed over silently; a caller that
        // has to report them needs forEachItem.
        forEachItem(key, [&](const SimdFields* item, const QString&) {
            if (item)
                fn(*item);
        });
    }

    QString typeName(std::string_view key) const {
        const auto found = find(key);
        return found ? jsonTypeName(*found) : QStringLiteral("null");
    }

    qsizetype arraySize(std::string_view key) const {
        const auto found = find(key);
        if (!found || found->type() != simdjson::dom::element_type::ARRAY)
            return 0;
        return qsizetype(found->get_array().value_unsafe().size());
    }

    template<class Fn> void forEachItem(std::string_view key, Fn&& fn) const {
        const auto found = find(key);
        if (!found || found->type() != simdjson::dom::element_type::ARRAY)
            return;
        const simdjson::dom::array array = found->get_array().value_unsafe();
        for (const simdjson::dom::element item : array) {
            if (item.type() == simdjson::dom::element_type::OBJECT) {
                // These fields live for one call of fn, which must not keep the pointer.
                const SimdFields fields(item.get_object().value_unsafe());
                fn(&fields, QString());
            } else {
                fn(nullptr, jsonTypeName(item));
            }
        }
    }

private:
    std::optional<simdjson::dom::element> find(std::string_view key) const {
        // Searching from the back makes the last of repeated keys win: {"a":1,"a":2} gives 2 for
        // "a".
        for (auto field = m_fields.crbegin(); field != m_fields.crend(); ++field)
            if (field->first == key)
                return field->second;
        return std::nullopt;
    }

    static QString fromUtf8(std::string_view text) {
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    static QString jsonTypeName(simdjson::dom::element element) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::ARRAY:
            return QStringLiteral("array");
        case Type::OBJECT:
            return QStringLiteral("object");
        case Type::STRING:
            return QStringLiteral("string");
        case Type::BOOL:
            return QStringLiteral("boolean");
        case Type::NULL_VALUE:
            return QStringLiteral("null");
        // INT64, UINT64 and DOUBLE all end up here, as JSON knows just one number type.
        default:
            return QStringLiteral("number");
        }
    }

    // The value as the general reader would have built it (a non-negative integer is unsigned).
    static Json toJson(simdjson::dom::element element) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::ARRAY: {
            const simdjson::dom::array items = element.get_array().value_unsafe();
            Json array = Json::array();
            for (const simdjson::dom::element item : items)
                array.push_back(toJson(item));
            return array;
        }
        case Type::OBJECT: {
            const simdjson::dom::object fields = element.get_object().value_unsafe();
            Json object = Json::object();
            // Assigning through [] lets a repeated key overwrite the earlier value, in agreement
            // with find().
            for (const auto field : fields)
                object[std::string(field.key)] = toJson(field.value);
            return object;
        }
        case Type::INT64: {
            const std::int64_t number = element.get_int64().value_unsafe();
            // simdjson reports 5 as INT64, so it is turned into an unsigned 5 here, while -5 stays
            // signed. Only integers above 9223372036854775807 arrive as UINT64.
            return number >= 0 ? Json(std::uint64_t(number)) : Json(number);
        }
        case Type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case Type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case Type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
        case Type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case Type::NULL_VALUE:
            break;
        }
        return Json();
    }

    // Objects of up to 24 members are held in place; larger ones make the array allocate on the
    // heap.
    QVarLengthArray<std::pair<std::string_view, simdjson::dom::element>, 24> m_fields;
};

} // namespace

ServerRepository::ServerRepository(ApiClient& api, Clock& clock, Logger& logger)
    : m_api(api), m_clock(clock), m_logger(logger) {}

QCoro::Task<QList<VpnServer>> ServerRepository::getServers(bool forceRefresh) {
    // A forced refresh skips only this lookup; its result is stored below like any other.
    if (!forceRefresh) {
        if (const auto* cached = m_cache.fresh(m_clock.nowMs()))
            co_return QList<VpnServer>(*cached); // a copy: co_return moves from an lvalue
    }

    m_logger.log(QStringLiteral("SERVER LOAD: GET ") + m_api.url(kServersPath).toString());
    ApiRequest request;
    request.path = kServersPath;
    request.timeout = 15s;
    request.maxBodyBytes = ApiRequest::kMaxCatalogueBytes;
    const ApiResponse response = co_await m_api.send(request);
    m_logger.log(QStringLiteral("SERVER LOAD: status=") + QString::number(response.status));
    if (response.status != 200)
        throw Error(QStringLiteral("Failed to load servers"));

    // A bad status or an unreadable body throws before the store, so the cache then keeps what it
    // had.
    QList<VpnServer> servers = parseCatalogue(response.body, m_logger);
    m_cache.store(servers, m_clock.nowMs());
    co_return servers;
}

QList<VpnServer> ServerRepository::parseCatalogue(const QString& body, Logger& logger) {
    const QByteArray utf8 = body.toUtf8();
    const std::size_t length = std::size_t(utf8.size());
    // Owns the document that root and every SimdFields point into, so it has to stay alive until
    // readCatalogue has returned.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // The fast reader takes every well-formed catalogue; anything it refuses (malformed text, too
    // deep, numbers beyond 64 bits) goes through the general reader, which has the last word on
    // what the text means and how a failure reads.
    if (parser.allocate(length, kMaxNesting) != simdjson::SUCCESS ||
        parser.parse(utf8.constData(), length).get(root) != simdjson::SUCCESS ||
        root.type() != simdjson::dom::element_type::OBJECT)
        return parseCatalogue(ApiClient::decodeStrict(body), logger);
    return reader::readCatalogue(SimdFields(root.get_object().value_unsafe()), logger);
}

// Serves as the fallback of the text overload and applies the same record rules to an already
// decoded document.
QList<VpnServer> ServerRepository::parseCatalogue(const Json& body, Logger& logger) {
    return reader::readCatalogue(reader::JsonFields(body), logger);
}

} // namespace morvane
