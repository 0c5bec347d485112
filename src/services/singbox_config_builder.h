#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class Logger;

// Turns the configuration map of one endpoint into the sing-box configuration text.
//
// Generated mode writes a complete VLESS Reality document from the endpoint's settings; full mode
// takes the sing-box document that the backend shipped inside the endpoint's "config" and only adds
// a direct outbound and the DNS-hijack and local-direct route rules.
class SingboxConfigBuilder {
public:
    // The tun inbound's adapter and its address, in the generated document.
    static constexpr auto kTunnelInterface = "morvane0";
    static constexpr auto kTunnelAddress = "172.19.0.1/30";
    // The networks that the local-direct route rule keeps off the tunnel.
    static QStringList localDirectNetworks();

    // The members that VpnEndpoint::toConfigMap() and the connect attempt write on top of the
    // endpoint's own "config" object. They are endpoint settings, not sing-box members.
    static const std::vector<std::string>& endpointMemberKeys();

    // The map's "inbounds" and "outbounds" are both lists.
    static bool isFullSingboxConfig(const Json& map);

    // Compact JSON of the generated document. Logs the inputs, the size and the document with the
    // uuid masked.
    static QString buildVlessRealityConfig(const Json& map, Logger& logger);

    // Compact JSON of the backend's document with the local-direct routes merged in. The endpoint
    // members (endpointMemberKeys) are removed first: sing-box decodes its document strictly and
    // refuses unknown top-level members, and none of those names is a sing-box member.
    static QString buildFullConfig(const Json& map, Logger& logger);

    // Whether a member of that name holds a secret: a uuid, a password, a private or pre-shared
    // key, a token (any letter case; "password" and the like also inside longer names).
    static bool isSecretMember(std::string_view name);
    // The document with every text of a secret member (and every text in an array under one)
    // replaced by as many '*' as it has characters, at any depth.
    static Json maskSecrets(Json document);

private:
    static Json withLocalDirectRoutes(const Json& map);
    static Json mergeLocalDirectRoutes(const Json& rules);
    static Json localDirectRouteRules();
    static Json cleanMap(const Json& map);
};

} // namespace morvane
