// The client's window against the smallest Qt Quick window built in the same tree, side by side
// in one run: the time from starting the process to its first frame on screen, and the peak memory
// (resident set) at that moment. Run under a display (xvfb-run) with a secret service
// (scripts/with-secret-service.sh under dbus-run-session). The client starts against a backend
// that refuses at once, so its start-up is the same on every run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString binary(const QString& relative) {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

// Peak resident set of a running process, in KiB.
qint64 peakResidentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression hwm(QStringLiteral("^VmHWM:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Starts the program, waits for its marker on the given channel, returns seconds to it.
bool runToFirstFrame(benchmark::State& state, const QString& program, const QStringList& arguments,
                     QProcess::ProcessChannel channel, const QByteArray& marker, double& seconds, qint64& peak) {
    QProcess process;
    process.setReadChannel(channel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray seen;
    while (!seen.contains(marker)) {
        if (!process.waitForReadyRead(30000)) {
            state.SkipWithError("no first frame");
            process.kill();
            process.waitForFinished();
            return false;
        }
        seen += process.readAll();
    }
    seconds = timer.nsecsElapsed() / 1e9;
    peak = peakResidentKiB(process.processId());
    process.kill();
    process.waitForFinished();
    return true;
}

void report(benchmark::State& state, double peakSum, int runs) {
    state.counters["peak_rss_MiB"] = runs ? peakSum / runs / 1024.0 : 0;
}

void BM_MinimalWindowFirstFrame(benchmark::State& state) {
    double peakSum = 0;
    int runs = 0;
    for (auto _ : state) {
        double seconds = 0;
        qint64 peak = 0;
        if (!runToFirstFrame(state, binary(QStringLiteral("morvane-minimal-window")), {},
                             QProcess::StandardOutput, "FIRST FRAME", seconds, peak))
            return;
        state.SetIterationTime(seconds);
        peakSum += double(peak);
        ++runs;
    }
    report(state, peakSum, runs);
}
BENCHMARK(BM_MinimalWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClientWindowFirstFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("refusing.ini"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no configuration");
        return;
    }
    file.write("[backend]\nbase_url=http://127.0.0.1:9/api\n");
    file.close();
    double peakSum = 0;
    int runs = 0;
    for (auto _ : state) {
        double seconds = 0;
        qint64 peak = 0;
        const QStringList arguments{QStringLiteral("--config"), config, QStringLiteral("--data-dir"),
                                    dir.filePath(QStringLiteral("data")), QStringLiteral("--verbose")};
        if (!runToFirstFrame(state, binary(QStringLiteral("../src/morvane-vpn")), arguments,
                             QProcess::StandardError, "APP WINDOW: first frame", seconds, peak))
            return;
        state.SetIterationTime(seconds);
        peakSum += double(peak);
        ++runs;
    }
    report(state, peakSum, runs);
}
BENCHMARK(BM_ClientWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
