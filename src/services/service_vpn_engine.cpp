/*
 * Asks the service over its connection to start and stop sing-box, and keeps in m_running this
 * side's view of the tunnel. A connect waits for the service's answer, then for the health probe,
 * and takes the tunnel down again if it does not hold. An exit event and a lost connection both
 * end in endedByItself, which reports only while m_running is set. Both coroutines hold a
 * QPointer, because the engine can be destroyed during a wait.
 */
#include "services/service_vpn_engine.h"

#include "core/error.h"
#include "core/logger.h"
#include "platform/service_client.h"
#include "platform/service_protocol.h"
#include "services/vpn_engine_service.h"

#include <QPointer>

namespace morvane {

namespace P = ServiceProtocol;

ServiceVpnEngine::ServiceVpnEngine(ServiceClient& service, Logger& logger, ApiClient& api,
                                   QStringList probeUrls, QObject* parent)
    : QObject(parent), m_service(service), m_logger(logger), m_probe(api, logger, std::move(probeUrls)) {
    m_service.setEventHandler([this](const Json& event) {
        if (member(event, "event") == P::kExited) {
            // An exit event without an integer code is reported as -1, the same value a lost
            // connection gives.
            const Json& code = member(event, "code");
            endedByItself(code.is_number_integer() ? code.get<int>() : -1);
        }
    });
    // The service ends this client's sing-box with the connection (and a service that is gone
    // took its sing-box along).
    QObject::connect(&m_service, &ServiceClient::connectionLost, this, [this] { endedByItself(-1); });
}

void ServiceVpnEngine::initialize() {
    m_logger.log(QStringLiteral("VPN Engine initialized"));
}

void ServiceVpnEngine::endedByItself(int exitCode) {
    // Drops an end that was asked for, since disconnect clears the flag first, and the second of
    // two signals for one end, such as an exit event followed by connectionLost.
    if (!m_running)
        return;
    // Cleared before the handler runs, so a handler that asks isRunning gets false.
    m_running = false;
    m_logger.log(QStringLiteral("WINDOWS SING-BOX: exited code=") + QString::number(exitCode));
    if (m_unexpectedExit)
        m_unexpectedExit(exitCode);
}

bool ServiceVpnEngine::fail(const QString& reason) {
    m_lastError = reason;
    m_logger.log(QStringLiteral("CONNECTION FAILURE: ") + reason);
    return false;
}

QCoro::Task<bool> ServiceVpnEngine::connect(Json map, QString host, int port, QString protocol) {
    QPointer<ServiceVpnEngine> self(this);
    m_logger.log(QStringLiteral("CONNECTION START: engine connect ") + protocol + QStringLiteral("://") +
                 host + QLatin1Char(':') + QString::number(port));
    m_lastError.clear();
    if (VpnEngineService::toBool(member(map, "fragment_enabled")) && protocol == QLatin1String("vless"))
        m_logger.log(QStringLiteral("CONNECTION START: fragment enabled, no non-fragment fallback"));
    // Must come before the map is moved into the request below, which leaves nothing to read here.
    if (const Json& uuid = member(map, "uuid"); uuid.is_string())
        m_logger.addSecret(jsonText(uuid));

    Json request = P::request(P::kConnect);
    request["map"] = map.is_object() ? std::move(map) : Json::object();
    request["host"] = toStd(host);
    request["port"] = port;
    request["protocol"] = toStd(protocol);
    // Carries the failure out of the handler, so that one check of self covers both outcomes
    // before fail touches any member.
    std::optional<QString> error;
    try {
        co_await m_service.call(std::move(request), kConnectWait);
    } catch (...) {
        error = errorText(std::current_exception());
    }
    if (!self)
        co_return false;
    if (error)
        co_return fail(*error);
    // Set before the probe, so that an exit during the check passes the guard in endedByItself and
    // reaches the handler.
    m_running = true;

    const bool healthy = co_await m_probe.passes();
    if (!self)
        co_return false;
    // A passed probe is not enough: an exit or a disconnect during the wait has cleared m_running,
    // and the attempt then counts as failed.
    if (healthy && m_running) {
        m_logger.log(QStringLiteral("CONNECTION SUCCESS: Windows sing-box health check passed"));
        co_return true;
    }
    fail(QStringLiteral("sing-box started but internet health check failed for ") + protocol +
         QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port));
    // The reason stored by fail survives this, as disconnect leaves m_lastError alone. No member
    // is used after the wait, so self needs no further check.
    co_await disconnect();
    co_return false;
}

QCoro::Task<> ServiceVpnEngine::disconnect() {
    QPointer<ServiceVpnEngine> self(this);
    m_running = false; // cleared before the wait: isRunning already answers false
    try {
        co_await m_service.call(P::request(P::kDisconnect), kConnectWait);
    } catch (...) {
        // Never fails: a service that cannot be reached has no tunnel of ours either.
        if (self)
            m_logger.log(QStringLiteral("WINDOWS SING-BOX: stop: ") + errorText(std::current_exception()));
        co_return;
    }
    if (self)
        m_logger.log(QStringLiteral("WINDOWS SING-BOX: stopped"));
}

} // namespace morvane
