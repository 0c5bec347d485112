#include "services/singbox_document_guard.h"

#include "core/error.h"

#include <string_view>

namespace morvane::SingboxDocumentGuard {

namespace {

[[noreturn]] void refuse(const std::string& where, const QString& why) {
    throw Error(QStringLiteral("The server's sing-box configuration cannot be used: ") + toQString(where) +
                QStringLiteral(" ") + why);
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Members that name a file, a folder, a program or a download, wherever they are.
bool namesOutsideThing(std::string_view key) {
    return endsWith(key, "_path") || endsWith(key, "_directory") || key == "path" || key == "paths" ||
           key == "download_url" || key == "download_detour" || key == "external_ui" ||
           key == "external_ui_download_url" || key == "external_controller" || key == "listen" ||
           key == "listen_port" || key == "executable" || key == "output";
}

void walk(const Json& value, const std::string& where, bool insideTransport) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            const std::string here = where.empty() ? key : where + "." + key;
            // A transport's "path" is the HTTP path of a WebSocket or HTTP transport, not a file.
            if (namesOutsideThing(key) && !(insideTransport && key == "path"))
                refuse(here, QStringLiteral("names a file, a program, a listener or a download"));
            walk(it.value(), here, key == "transport");
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            walk(value[i], where + "[" + std::to_string(i) + "]", insideTransport);
    }
}

void checkTypes(const Json& document, const char* section, std::initializer_list<std::string_view> refused,
                bool onlyTun = false) {
    const Json& list = member(document, section);
    if (!list.is_array())
        return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = std::string(section) + "[" + std::to_string(i) + "]";
        const std::string type =
            member(list[i], "type").is_string() ? member(list[i], "type").get<std::string>() : "";
        if (onlyTun && type != "tun")
            refuse(where,
                   QStringLiteral("is an inbound other than the tunnel (type ") + toQString(type) + ")");
        for (std::string_view bad : refused) {
            if (type == bad)
                refuse(where, QStringLiteral("runs a program or keeps state on disk (type ") +
                                  toQString(type) + ")");
        }
    }
}

} // namespace

Json checked(Json document) {
    if (!document.is_object())
        throw Error(QStringLiteral("The server's sing-box configuration cannot be used: not an object"));
    document.erase("experimental");
    if (document.contains("log") && document["log"].is_object())
        document["log"].erase("output");
    if (document.contains("services"))
        refuse("services", QStringLiteral("starts listeners outside the tunnel"));
    checkTypes(document, "inbounds", {}, true);
    checkTypes(document, "outbounds", {"tor"});
    checkTypes(document, "endpoints", {"tailscale"});
    const Json& route = member(document, "route");
    const Json& ruleSets = member(route, "rule_set");
    if (ruleSets.is_array()) {
        for (std::size_t i = 0; i < ruleSets.size(); ++i) {
            if (member(ruleSets[i], "type") != "inline")
                refuse("route.rule_set[" + std::to_string(i) + "]",
                       QStringLiteral("is read from a file or downloaded (only inline rule sets run)"));
        }
    }
    // Old forms of the same: databases read from disk or downloaded.
    for (const char* key : {"geoip", "geosite"}) {
        if (route.is_object() && route.contains(key))
            refuse(std::string("route.") + key, QStringLiteral("is read from a file or downloaded"));
    }
    walk(document, "", false);
    return document;
}

} // namespace morvane::SingboxDocumentGuard
