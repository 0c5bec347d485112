/*
 * Times TCP connects to a server and reports the shortest time, as a number or as text. targetFor
 * picks host and port, then measureTarget waits for a turn, runs its attempts one after another
 * through measureTcpConnect and logs the result. m_running and m_waiting limit how many
 * measurements run at once, and the Turn object gives its place back when the coroutine ends. No
 * lock guards this state, so calls belong on the service's own thread.
 */
#include "services/server_latency_service.h"

#include "core/logger.h"
#include "models/vpn_server.h"
#include "platform/tcp_connector.h"

#include <QCoroSignal>
#include <QPointer>
#include <algorithm>

namespace morvane {

ServerLatencyService::ServerLatencyService(TcpConnector& connector, Clock& clock, Logger& logger,
                                           QObject* parent)
    : QObject(parent), m_connector(connector), m_clock(clock), m_logger(logger) {}

QString ServerLatencyService::latencyText(std::optional<int> milliseconds) {
    return milliseconds ? QString::number(*milliseconds) + QStringLiteral(" ms") : QStringLiteral("-- ms");
}

std::optional<LatencyTarget> ServerLatencyService::targetFor(const VpnServer& server) {
    // Any active endpoint with a host, whatever its protocol; the lowest priorityOrder first.
    const VpnEndpoint* best = nullptr;
    for (const VpnEndpoint& endpoint : server.endpoints) {
        if (!endpoint.isActive || endpoint.host.trimmed().isEmpty())
            continue;
        // On equal priority the earlier endpoint stays: orders 2, 1, 1 pick the second.
        if (!best || endpoint.priorityOrder < best->priorityOrder)
            best = &endpoint;
    }
    if (best)
        return LatencyTarget{best->host.trimmed(), int(best->port)};

    // Without a usable endpoint the server's own host serves, or its ip when the host is blank,
    // with its first port or 443.
    const QString host = (server.host.trimmed().isEmpty() ? server.ip : server.host).trimmed();
    if (host.isEmpty())
        return std::nullopt;
    return LatencyTarget{host, server.ports.isEmpty() ? 443 : int(server.ports.first())};
}

// ---- Turns ----

ServerLatencyService::Turn::Turn(ServerLatencyService* service) : m_service(service) {}

ServerLatencyService::Turn::~Turn() {
    if (m_service)
        m_service->endTurn();
}

// Takes a free place without suspending; with 256 running, the next caller goes to the queue.
bool ServerLatencyService::TurnAwaiter::await_ready() const noexcept {
    if (service->m_running >= maxMeasurementsAtOnce)
        return false;
    ++service->m_running;
    return true;
}

void ServerLatencyService::TurnAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    service->m_waiting.push_back(waiter);
}

void ServerLatencyService::endTurn() {
    // The count falls only when nobody waits. With 256 running and 3 waiting, one ending leaves
    // 256 and 2, so a newcomer cannot overtake the queue.
    if (m_waiting.empty()) {
        --m_running;
        return;
    }
    // The turn passes straight to the longest waiter, which resumes from the event loop, never
    // inside the measurement that is ending. Dropped when the service goes first: the waiter then
    // stays asleep.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

// ---- Measuring ----

QCoro::Task<QString> ServerLatencyService::measure(const VpnServer& server) {
    return asText(measureMilliseconds(server));
}

QCoro::Task<QString> ServerLatencyService::asText(QCoro::Task<std::optional<int>> measuring) {
    co_return latencyText(co_await measuring);
}

// A plain function, not a coroutine: it reads the server before returning, and the coroutine it
// starts holds only its own values.
QCoro::Task<std::optional<int>> ServerLatencyService::measureMilliseconds(const VpnServer& server) {
    return measureTarget(server.serverName, targetFor(server));
}

QCoro::Task<std::optional<int>> ServerLatencyService::measureTarget(QString serverName,
                                                                    std::optional<LatencyTarget> target) {
    // Decided before asking for a turn, so a server without an address takes no place.
    if (!target)
        co_return std::nullopt;

    QPointer<ServerLatencyService> self(this);
    // Held across all attempts and pauses: with every connect timing out, about 3 x 1200 + 2 x 120
    // = 3840 ms.
    const Turn turn = co_await nextTurn();
    std::optional<int> best;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            co_await m_clock.sleep(pauseBetweenAttempts);
            if (!self)
                co_return std::nullopt;
        }
        const std::optional<int> measured = co_await measureTcpConnect(*target);
        if (!self)
            co_return std::nullopt;
        // A failed attempt is passed over: 40, none, 35 gives 35.
        if (measured && (!best || *measured < *best))
            best = measured;
    }

    // One arg call: text from the backend is never read for markers.
    const QString where =
        QStringLiteral("SERVER PING: %1 %2:%3").arg(serverName, target->host, QString::number(target->port));
    if (best)
        m_logger.log(where + QStringLiteral(" best %1ms").arg(*best));
    else
        m_logger.log(where + QStringLiteral(" failed"));
    co_return best;
}

QCoro::Task<std::optional<int>> ServerLatencyService::measureTcpConnect(LatencyTarget target) {
    if (target.port < 1 || target.port > 65535)
        co_return std::nullopt;
    // A local reference, because the service may be gone when the wait below ends; from there on
    // only locals are used.
    Clock& clock = m_clock;
    const qint64 started = clock.nowMs();
    std::unique_ptr<TcpConnectAttempt> attempt = m_connector.connectTo(target.host, quint16(target.port));
    // The stopwatch stops when the attempt ends, not when this coroutine gets its turn again.
    qint64 ended = clock.nowMs();
    QObject::connect(attempt.get(), &TcpConnectAttempt::finished, attempt.get(),
                     [&ended, &clock] { ended = clock.nowMs(); });
    auto deadline = clock.singleShot(connectTimeout, [connection = attempt.get()] { connection->abort(); });
    // An attempt that already has its result is not waited for, since its signal may have passed.
    if (!attempt->result())
        co_await qCoro(attempt.get(), &TcpConnectAttempt::finished);
    deadline.reset();
    if (!attempt->result().value_or(false))
        co_return std::nullopt;
    // The wall clock may step back meanwhile; a latency is never negative.
    co_return int(std::max<qint64>(0, ended - started));
}

} // namespace morvane
