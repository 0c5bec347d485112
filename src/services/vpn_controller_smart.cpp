// Smart connect: measure every connectable server at once, take the fastest, connect to it.
#include "core/error.h"
#include "core/logger.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/vpn_controller.h"

#include <QStringBuilder>
#include <algorithm>
#include <tuple>
#include <vector>

namespace morvane {

QCoro::Task<> VpnController::smartConnect() {
    if (isConnecting())
        co_return;
    QPointer<VpnController> self(this);
    setConnectionStatus(QStringLiteral("Finding fastest server..."));

    // A disconnect (the user's, or a lost tunnel) or another connection that comes while the search
    // runs ends it here: connecting afterwards would undo what that other step decided.
    quint64 epoch = m_attempt;
    const auto cancelled = [this] {
        m_logger.log(QStringLiteral("SMART CONNECT CANCELLED: the connection was ended or replaced meanwhile"));
    };
    const auto superseded = [&] {
        if (!self)
            return true;
        if (stillCurrent(epoch))
            return false;
        cancelled();
        return true;
    };

    std::exception_ptr failure;
    try {
        if (isConnected()) {
            const std::optional<quint64> replaced = co_await closeForReplacement(QStringLiteral("smart_connect"));
            if (!self)
                co_return;
            if (!replaced) {
                cancelled();
                co_return;
            }
            epoch = *replaced;
        }
        const QList<VpnServer> catalogue = co_await m_servers.getServers(false);
        if (superseded())
            co_return;
        QList<VpnServer> connectable;
        std::copy_if(catalogue.begin(), catalogue.end(), std::back_inserter(connectable),
                     isServerConnectable);
        if (connectable.isEmpty())
            throw Error(QStringLiteral("No available server right now. Please try again later."));

        const VpnServer server = co_await fastestConnectableServer(connectable);
        if (superseded())
            co_return;
        m_selectedServer = server;
        saveSelectedServer(server);
        m_statusMessage = QStringLiteral("Fastest server: ") + server.serverName;
        notify();

        co_await connectInternal(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillCurrent(epoch))
        co_return;
    // isConnecting is not cleared here: nothing above sets it, and a connect the user started
    // meanwhile must keep its own flag.
    const QString text = errorText(failure);
    m_statusMessage = withoutFirstExceptionPrefix(text);
    notify();
    m_logger.log(QStringLiteral("SMART CONNECT ERROR: ") + text);
}

QCoro::Task<VpnServer> VpnController::fastestConnectableServer(QList<VpnServer> servers) {
    QPointer<VpnController> self(this);
    // All measurements start here, side by side; they are awaited one after another.
    std::vector<QCoro::Task<std::optional<int>>> running;
    running.reserve(size_t(servers.size()));
    for (const VpnServer& server : servers)
        running.push_back(m_latency.measureMilliseconds(server));

    struct Measured {
        VpnServer server;
        std::optional<int> milliseconds;
    };
    std::vector<Measured> results;
    results.reserve(running.size());
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const std::optional<int> milliseconds = co_await running[size_t(i)];
        if (!self)
            co_return VpnServer();
        results.push_back(Measured{servers[i], milliseconds});
    }

    const auto key = [](const Measured& m) {
        return std::make_tuple(healthRank(m.server), m.milliseconds.value_or(kUnmeasuredLatencyMs),
                               m.server.loadPercent, m.server.priorityOrder);
    };
    const Measured& best =
        *std::min_element(results.begin(), results.end(),
                          [&key](const Measured& a, const Measured& b) { return key(a) < key(b); });
    const QString latency = ServerLatencyService::latencyText(best.milliseconds);
    m_logger.log(QStringLiteral("SMART CONNECT: selected ") % best.server.serverName % u" latency=" %
                 latency);
    co_return best.server.copyWith(latency);
}

} // namespace morvane
