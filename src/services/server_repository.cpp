#include "services/server_repository.h"

#include "core/error.h"
#include "core/logger.h"
#include "services/api_client.h"

#include <QStringBuilder>

namespace morvane {

namespace {
const QString kServersPath = QStringLiteral("/app/servers");
} // namespace

ServerRepository::ServerRepository(ApiClient& api, Clock& clock, Logger& logger)
    : m_api(api), m_clock(clock), m_logger(logger) {}

QCoro::Task<QList<VpnServer>> ServerRepository::getServers(bool forceRefresh) {
    if (!forceRefresh) {
        if (const auto* cached = m_cache.fresh(m_clock.nowMs()))
            co_return QList<VpnServer>(*cached); // a copy: co_return moves from an lvalue
    }

    m_logger.log(QStringLiteral("SERVER LOAD: GET ") + m_api.url(kServersPath).toString());
    ApiRequest request;
    request.path = kServersPath;
    request.timeout = 15s;
    const ApiResponse response = co_await m_api.send(request);
    m_logger.log(QStringLiteral("SERVER LOAD: status=") + QString::number(response.status));
    if (response.status != 200)
        throw Error(QStringLiteral("Failed to load servers"));

    QList<VpnServer> servers = parseCatalogue(ApiClient::decodeStrict(response.body), m_logger);
    m_cache.store(servers, m_clock.nowMs());
    co_return servers;
}

QList<VpnServer> ServerRepository::parseCatalogue(const Json& body, Logger& logger) {
    if (!ApiClient::isSuccess(body))
        throw Error(QStringLiteral("Invalid server response"));
    const Json& items = member(body, "servers");
    if (!items.is_null() && !items.is_array())
        throw Error(QStringLiteral("TypeError: expected a JSON array for \"servers\" but got ") +
                    jsonTypeName(items));

    const LogBatch batch(logger);
    const qsizetype count = items.is_array() ? qsizetype(items.size()) : 0;
    logger.log(QStringLiteral("SERVER LOAD: received ") + QString::number(count) +
               QStringLiteral(" servers"));
    QList<VpnServer> servers;
    servers.reserve(count);
    if (count == 0)
        return servers;
    for (const Json& item : items) {
        if (!item.is_object())
            throw Error(QStringLiteral("TypeError: expected a JSON object for a server but got ") +
                        jsonTypeName(item));
        const VpnServer& server = servers.emplace_back(VpnServer::fromJson(item, &logger));
        logger.log(u"SERVER LOAD: " % server.serverName % u" endpoints=" %
                   QString::number(server.endpoints.size()) % u" types=" % server.vpnTypes.join(u',') %
                   u" status=" % server.status % u" region=" % server.region % u" load=" %
                   QString::number(server.loadPercent));
    }
    return servers;
}

} // namespace morvane
