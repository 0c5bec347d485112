#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

class Logger;

// One way into a server. Every field has a default, so a sparse or malformed item still parses.
struct VpnEndpoint {
    QString label;
    QString protocol = QStringLiteral("vless");
    QString host;
    QString ip;
    qint64 port = 443;
    std::optional<QString> uuid;
    std::optional<QString> flow;
    QString network = QStringLiteral("tcp");
    QString security = QStringLiteral("reality");
    std::optional<QString> sni;
    std::optional<QString> publicKey;
    std::optional<QString> shortId;
    QString fingerprint = QStringLiteral("chrome");
    QString spiderX = QStringLiteral("/");
    bool fragmentEnabled = false;
    std::optional<QString> fragmentLength;
    std::optional<QString> fragmentInterval;
    std::optional<QString> fragmentPackets;
    std::optional<Json> config; // a JSON object when present
    bool isActive = true;
    qint64 priorityOrder = 999;
    // The "port" given is a whole number in 1-65535, or none was given (443). An endpoint without
    // one cannot be connected: sing-box and the firewall would read the value each its own way.
    bool portUsable = true;

    static constexpr qint64 kMaxPort = 65535;
    // "port <value> is not a whole number in 1-65535", for an endpoint whose port is not usable.
    // Inline: the privileged service's engine checks ports too, without the records' library.
    static QString unusablePortText(const QString& value) {
        return QStringLiteral("port ") + value + QStringLiteral(" is not a whole number in 1-65535");
    }

    // Never fails; logs one "ENDPOINT PARSE: " line when a logger is given.
    static VpnEndpoint fromJson(const Json& json, Logger* logger = nullptr);

    // The label when it is not blank, else "<protocol>:<port>".
    QString displayName() const;

    // The endpoint as the configuration builder reads it: a copy of `config` with the endpoint's
    // own fields written over it (existing keys keep their place, new ones are appended, absent
    // values are null).
    Json toConfigMap() const;

    friend bool operator==(const VpnEndpoint&, const VpnEndpoint&) = default;
};

// One catalogue entry.
struct VpnServer {
    qint64 id = 0;
    QString serverName = QStringLiteral("Unknown Server");
    QString country = QStringLiteral("-");
    QString region = QStringLiteral("-");
    QString flag = QStringLiteral("🌐");
    QString host;
    QString ip;
    bool isPremium = false;
    QStringList vpnTypes;
    QList<qint64> ports;
    qint64 priorityOrder = 999;
    QList<VpnEndpoint> endpoints; // lowest priorityOrder first, ties in response order
    QString status = QStringLiteral("ACTIVE");
    qint64 loadPercent = 0;
    qint64 onlineUsers = 0;
    QString healthStatus = QStringLiteral("unknown");
    std::optional<Json> configVless;
    std::optional<Json> configTrojan;
    std::optional<Json> configHysteria2;
    std::optional<Json> configTuic;
    QString ping = QStringLiteral("-- ms");

    // Never fails; logs the server's and each endpoint's "ENDPOINT PARSE: " line when a logger is
    // given.
    static VpnServer fromJson(const Json& json, Logger* logger = nullptr);

    // The flag emoji for a country name (first substring match, globe otherwise).
    static QString countryFlag(const QString& country);

    VpnServer copyWith(const QString& newPing) const;

    friend bool operator==(const VpnServer&, const VpnServer&) = default;
};

} // namespace morvane
