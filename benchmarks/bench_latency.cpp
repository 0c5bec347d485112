// Many latency measurements started together and awaited together (as smart connect and the
// servers screen do) against a single one, on loopback. Side by side, n measurements should take
// about as long as one: three connects and two 120 ms pauses.
#include "core/logger.h"
#include "models/vpn_server.h"
#include "platform/clock.h"
#include "platform/tcp_connector.h"
#include "services/server_latency_service.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace morvane;

namespace {

// Accepts every connection and drops it at once.
class Listener {
public:
    Listener() {
        m_server.setListenBacklogSize(2048);
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

struct Totals {
    int measured = 0;
    int best = 0;
};

QCoro::Task<Totals> measureAll(ServerLatencyService* service, QList<VpnServer> servers) {
    std::vector<QCoro::Task<std::optional<int>>> running;
    for (const VpnServer& server : servers)
        running.push_back(service->measureMilliseconds(server)); // started here, all at once
    Totals totals;
    for (auto& task : running) {
        if (const std::optional<int> ms = co_await task) {
            ++totals.measured;
            totals.best = std::max(totals.best, *ms);
        }
    }
    co_return totals;
}

void BM_MeasureSideBySide(benchmark::State& state) {
    const int count = int(state.range(0));
    Listener listener;
    SystemClock clock;
    Logger logger(clock);
    QtTcpConnector connector;
    ServerLatencyService service(connector, clock, logger);
    QList<VpnServer> servers;
    for (int i = 0; i < count; ++i) {
        VpnServer server;
        server.id = i;
        server.serverName = QStringLiteral("Server %1").arg(i);
        server.ip = QStringLiteral("127.0.0.1");
        server.ports = {listener.port()};
        servers.append(server);
    }
    Totals totals;
    for (auto _ : state)
        totals = QCoro::waitFor(measureAll(&service, servers));
    if (totals.measured != count)
        state.SkipWithError("some measurements failed");
    state.counters["slowest_connect_ms"] = totals.best;
}
BENCHMARK(BM_MeasureSideBySide)
    ->Arg(1)
    ->Arg(500)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_UNIX
    // 500 measurements hold up to 1,000 sockets (both ends) at once.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
    QCoreApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
