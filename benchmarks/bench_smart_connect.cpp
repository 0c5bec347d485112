// Smart connect's measurement phase over a catalogue of loopback servers: from the call until the
// fastest server is chosen ("Fastest server: ..."). Every connectable server is measured at once,
// so 500 servers should take about as long as one: three TCP connects and two 120 ms pauses.
// The connect that follows (plan, fresh catalogue, engine) is not timed.
#include "core/logger.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/tcp_connector.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/session_service.h"
#include "services/vpn_controller.h"
#include "support/doubles.h"
#include "support/fake_backend.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_firewall_block.h"
#include "support/fake_traffic_stats.h"
#include "support/fake_vpn_engine.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace morvane;
using namespace morvane::test;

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

// A controller on the system clock with real latency measurements; the backend is the in-process
// fake on loopback and the engine a double that refuses, so each run ends right after the choice.
struct Rig {
    QTemporaryDir dir;
    FakeBackend backend;
    SystemClock clock;
    Logger logger{clock};
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    MemorySecretStore secrets;
    FakeDeviceInfoChannel deviceInfo;
    CountingRandomSource random;
    AdsState ads;
    ApiClient api{backend.baseUrl(), clock};
    AuthService auth{api, preferences, secrets, deviceInfo, random, logger, ads};
    PlanService plans{api, clock, logger, auth, ads};
    ServerRepository servers{api, clock, logger};
    SessionService sessions{api, auth, clock, logger};
    FakeVpnEngine engine{clock};
    FakeTrafficStats traffic{clock};
    FakeConnectivityMonitor connectivity;
    QtTcpConnector connector;
    ServerLatencyService latency{connector, clock, logger};
    FakeFirewallBlock firewall{clock};
    FakeHostResolver resolver;
    KillSwitch killSwitch{firewall, resolver, preferences, logger, {}};
    VpnController controller{clock,    logger, preferences, auth,         plans,   servers,
                             sessions, engine, traffic,     connectivity, latency, killSwitch};

    Rig(int count, quint16 port) {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i) {
            Json endpoint = {{"label", "Main"},
                             {"protocol", "vless"},
                             {"host", "127.0.0.1"},
                             {"port", port},
                             {"is_active", true},
                             {"priority_order", 1},
                             {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"}};
            Json server = {{"id", i},
                           {"server_name", toStd(QStringLiteral("Server %1").arg(i))},
                           {"country", "Singapore"},
                           {"status", "ACTIVE"},
                           {"health_status", "healthy"},
                           {"load_percent", i % 100}};
            server["endpoints"] = Json::array({endpoint});
            list.push_back(server);
        }
        Json catalogue = {{"success", true}};
        catalogue["servers"] = list;
        backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::json(catalogue));
        Json plan = {{"success", true}};
        plan["plan_status"] = {{"plan_code", "pro"}, {"can_connect", true}};
        backend.on("GET", QStringLiteral("/user/plan-status"), FakeResponse::json(plan));
        engine.setFailureReason(QStringLiteral("not started in this benchmark"));
    }
};

void BM_SmartConnectMeasurementPhase(benchmark::State& state) {
    const int count = int(state.range(0));
    Listener listener;
    Rig rig(count, listener.port());
    QElapsedTimer stopwatch;
    qint64 phaseNs = -1;  // until the fastest server is known ("SMART CONNECT: selected ...")
    qint64 chosenNs = -1; // until it is selected, stored and shown ("Fastest server: ...")
    QObject::connect(&rig.logger, &Logger::lineLogged, &rig.logger, [&](const QString& line) {
        if (phaseNs < 0 && line.startsWith(QStringLiteral("SMART CONNECT: selected ")))
            phaseNs = stopwatch.nsecsElapsed();
    });
    QObject::connect(&rig.controller, &VpnController::changed, &rig.controller, [&] {
        if (chosenNs < 0 && rig.controller.statusMessage().startsWith(QStringLiteral("Fastest server: ")))
            chosenNs = stopwatch.nsecsElapsed();
    });

    double chosenTotalMs = 0;
    for (auto _ : state) {
        // The catalogue comes from the cache, as it does when the screens have loaded it.
        QCoro::waitFor(rig.servers.getServers(true));
        rig.engine.script({false});
        phaseNs = -1;
        chosenNs = -1;
        stopwatch.start();
        QCoro::waitFor(rig.controller.smartConnect());
        if (phaseNs < 0 || chosenNs < 0) {
            state.SkipWithError(
                qPrintable(QStringLiteral("no server chosen: ") + rig.controller.statusMessage()));
            break;
        }
        state.SetIterationTime(double(phaseNs) / 1e9);
        chosenTotalMs += double(chosenNs) / 1e6;
    }
    state.counters["servers"] = count;
    state.counters["until_shown_ms"] =
        chosenTotalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_SmartConnectMeasurementPhase)
    ->Arg(1)
    ->Arg(500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_UNIX
    // 500 measurements side by side hold up to 1,000 sockets (both ends) at once.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
    QCoreApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
