// The privileged service: its memory at rest (goal: at most 15 MiB), and what its hop adds to a
// connect (goal: at most 5 ms). The hop is the connect request's way to the service and back: the
// request checked, the sing-box document built, the answer read. Here the service answers without
// starting sing-box (an endpoint whose protocol has no generated document), so the figure is the
// hop alone; sing-box's own start and wait are the same in and out of the service.
#include "core/json.h"
#include "platform/clock.h"
#include "platform/service_client.h"
#include "platform/service_protocol.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace morvane;

namespace {

// The service of this build, in a folder of its own.
struct RunningService {
    QTemporaryDir dir;
    QProcess process;
    QString name;

    RunningService() {
        name = dir.filePath(QStringLiteral("run/service.sock"));
        // Its log only when asked for (MORVANE_BENCH_SERVICE_LOG=1).
        if (qEnvironmentVariableIsEmpty("MORVANE_BENCH_SERVICE_LOG"))
            process.setStandardErrorFile(QProcess::nullDevice());
        else
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(MORVANE_SERVICE_BINARY), {QStringLiteral("--name"), name});
        process.waitForStarted();
        for (int i = 0; i < 100 && !QFile::exists(name); ++i)
            QThread::msleep(20); // its start, before anything is measured
    }
    ~RunningService() {
        process.terminate();
        process.waitForFinished(5000);
    }
    bool ready() const { return QFile::exists(name); }

    // Its resident memory, from /proc.
    double residentMiB() const { return morvane::bench::residentMiB(process.processId()); }
};

Json connectRequest() {
    Json map = {{"host", "sg1.example.test"},
                {"port", 443},
                {"uuid", "0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a2c"},
                {"sni", "www.example.com"},
                {"public_key", "Q3pX2mH8kT5vN1bR7cY4wE9uJ6sL0dA3fG2hK5zXqW8"},
                {"short_id", "ab12"}};
    return {{"op", ServiceProtocol::kConnect},
            {"map", map},
            {"host", "sg1.example.test"},
            {"port", 443},
            {"protocol", "benchmark"}};
}

// The service's refusal, caught inside the coroutine: true when it refused.
QCoro::Task<bool> refused(ServiceClient* client, Json request) {
    try {
        co_await client->call(std::move(request));
    } catch (const std::exception&) {
        co_return true;
    }
    co_return false;
}

// At rest: started, one client served and gone.
void BM_ServiceMemoryAtRest(benchmark::State& state) {
    RunningService service;
    if (!service.ready()) {
        state.SkipWithError("the service did not start");
        return;
    }
    SystemClock clock;
    {
        ServiceClient client(service.name, clock);
        QCoro::waitFor(client.call(Json{{"op", ServiceProtocol::kStatus}}));
    }
    double mib = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mib = service.residentMiB());
    state.counters["rss_MiB"] = mib;
}
BENCHMARK(BM_ServiceMemoryAtRest)->Iterations(1);

void BM_ConnectHop(benchmark::State& state) {
    RunningService service;
    if (!service.ready()) {
        state.SkipWithError("the service did not start");
        return;
    }
    SystemClock clock;
    ServiceClient client(service.name, clock);
    QCoro::waitFor(client.call(Json{{"op", ServiceProtocol::kStatus}})); // connected before measuring
    for (auto _ : state) {
        // "Unsupported protocol benchmark": the whole way there and back, and nothing started.
        if (!QCoro::waitFor(refused(&client, connectRequest())))
            state.SkipWithError("the service started sing-box");
    }
}
BENCHMARK(BM_ConnectHop)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
