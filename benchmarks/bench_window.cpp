// The client's window against the smallest Qt Quick window built in the same tree, side by side
// in one run: the time from starting the process to its first frame on screen, and the peak memory
// (resident set) at that moment. Each pair runs three ways: both programs through the graphics
// adapter (OpenGL), both through Qt Quick's software renderer, and each as it starts by itself
// (the minimal window takes Qt's default, the client its own choice, which is the software
// renderer where the adapter rasterises on the CPU). The client/minimal ratios of each way are
// printed at the end. Run under a display (xvfb-run) with a secret service
// (scripts/with-secret-service.sh under dbus-run-session). The client starts against a backend
// that refuses at once, so its start-up is the same on every run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

enum class Path { Adapter, Software, OwnChoice };
const char* const pathNames[] = {"adapter", "software", "own_choice"};

struct Figures {
    double seconds = 0;
    double peakKiB = 0;
    int runs = 0;
};
// Per path: the minimal window's figures and the client's.
QMap<int, std::pair<Figures, Figures>> figures;

QString binary(const QString& relative) {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

QProcessEnvironment environmentFor(Path path) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("QSG_RHI_BACKEND"));
    if (path == Path::Adapter)
        env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    else if (path == Path::Software)
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return env;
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

struct Program {
    QString path;
    QStringList arguments;
    QProcess::ProcessChannel channel;
    QByteArray marker;
};

// Starts the program, waits for its first-frame marker; false when it never comes.
bool runToFirstFrame(const Program& program, Path path, double& seconds, qint64& peak) {
    QProcess process;
    process.setProcessEnvironment(environmentFor(path));
    process.setReadChannel(program.channel);
    QElapsedTimer timer;
    timer.start();
    process.start(program.path, program.arguments);
    QByteArray seen;
    while (!seen.contains(program.marker)) {
        if (!process.waitForReadyRead(30000)) {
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

void measure(benchmark::State& state, const Program& program, Path path, Figures& sum) {
    for (auto _ : state) {
        double seconds = 0;
        qint64 peak = 0;
        if (!runToFirstFrame(program, path, seconds, peak)) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(seconds);
        sum.seconds += seconds;
        sum.peakKiB += double(peak);
        ++sum.runs;
    }
    state.counters["peak_rss_MiB"] = sum.runs ? sum.peakKiB / sum.runs / 1024.0 : 0;
}

void BM_MinimalWindowFirstFrame(benchmark::State& state) {
    const auto path = Path(state.range(0));
    state.SetLabel(pathNames[state.range(0)]);
    measure(state, {binary(QStringLiteral("morvane-minimal-window")), {}, QProcess::StandardOutput, "FIRST FRAME"},
            path, figures[int(path)].first);
}

void BM_ClientWindowFirstFrame(benchmark::State& state) {
    const auto path = Path(state.range(0));
    state.SetLabel(pathNames[state.range(0)]);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("refusing.ini"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no configuration");
        return;
    }
    file.write("[backend]\nbase_url=http://127.0.0.1:9/api\n");
    file.close();
    const QStringList arguments{QStringLiteral("--config"), config, QStringLiteral("--data-dir"),
                                dir.filePath(QStringLiteral("data")), QStringLiteral("--verbose")};
    measure(state, {binary(QStringLiteral("../src/morvane-vpn")), arguments, QProcess::StandardError,
                    "APP WINDOW: first frame"},
            path, figures[int(path)].second);
}

// The pair of each path one after the other, so both meet the machine in the same minutes.
void registerPairs() {
    for (int path : {int(Path::Adapter), int(Path::Software), int(Path::OwnChoice)}) {
        benchmark::RegisterBenchmark("BM_MinimalWindowFirstFrame", BM_MinimalWindowFirstFrame)
            ->Arg(path)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
        benchmark::RegisterBenchmark("BM_ClientWindowFirstFrame", BM_ClientWindowFirstFrame)
            ->Arg(path)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
    }
}

void printRatios() {
    std::printf("\nclient / minimal window, mean of each side:\n");
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        const auto& [minimal, client] = it.value();
        if (!minimal.runs || !client.runs)
            continue;
        const double minimalMs = minimal.seconds / minimal.runs * 1000, clientMs = client.seconds / client.runs * 1000;
        const double minimalMiB = minimal.peakKiB / minimal.runs / 1024, clientMiB = client.peakKiB / client.runs / 1024;
        std::printf("  %-10s first frame %6.0f ms against %6.0f ms: %.2f times; peak memory %6.1f MiB against %6.1f MiB: %.2f times\n",
                    pathNames[it.key()], clientMs, minimalMs, clientMs / minimalMs, clientMiB, minimalMiB,
                    clientMiB / minimalMiB);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    registerPairs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
