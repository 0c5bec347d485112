// One traffic reading on Linux (kernel counters from sysfs and procfs) against the shape of the
// Windows reading (one external program started and parsed per reading). The controller takes
// about one reading a second while connected.
#include "core/logger.h"
#include "platform/clock.h"
#include "platform/linux_traffic_stats.h"
#include "platform/windows_traffic_stats.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace morvane;

namespace {

QString standinDir() {
    const QByteArray fromEnv = qgetenv("MORVANE_STANDIN_DIR");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../tests/standins/bin"));
}

// No tunnel adapter on this machine: the reading falls back to /proc/net/dev.
void BM_LinuxReadingAllAdapters(benchmark::State& state) {
    LinuxTrafficStatsService reader;
    for (auto _ : state) {
        auto snapshot = QCoro::waitFor(reader.getSnapshot());
        benchmark::DoNotOptimize(snapshot);
        if (!snapshot)
            state.SkipWithError("no reading");
    }
}
BENCHMARK(BM_LinuxReadingAllAdapters)->UseRealTime();

// The tunnel adapter's own counters (a copy of its sysfs folder).
void BM_LinuxReadingTunnelAdapter(benchmark::State& state) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("morvane0/statistics")));
    for (const char* name : {"rx_bytes", "tx_bytes"}) {
        QFile file(root.filePath(QStringLiteral("morvane0/statistics/") + QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write("123456789\n") != 10)
            state.SkipWithError("cannot write the fixture");
    }
    LinuxTrafficStatsService reader(root.path());
    for (auto _ : state) {
        auto snapshot = QCoro::waitFor(reader.getSnapshot());
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_LinuxReadingTunnelAdapter)->UseRealTime();

// The Windows chain answered by its first tool: one program (the PowerShell stand-in) per reading.
void BM_ProcessPerReading(benchmark::State& state) {
    const QString dir = standinDir();
    if (!QFile::exists(dir + QStringLiteral("/powershell"))) {
        state.SkipWithError("build the stand-ins first (target morvane_standins)");
        return;
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir) + ':' + path);
    qputenv("MORVANE_POWERSHELL_OUTPUT", "{\"rx\":123456789,\"tx\":987654}");
    SystemClock clock;
    Logger logger(clock);
    WindowsTrafficStatsService reader(clock, logger);
    for (auto _ : state) {
        auto snapshot = QCoro::waitFor(reader.getSnapshot());
        benchmark::DoNotOptimize(snapshot);
        if (!snapshot)
            state.SkipWithError("the stand-in gave no reading");
    }
    qputenv("PATH", path);
}
BENCHMARK(BM_ProcessPerReading)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return morvane::bench::runBenchmarks(argc, argv);
}
