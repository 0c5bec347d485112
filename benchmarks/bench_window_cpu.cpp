// The client's CPU while connected, with the window visible and with it minimised: the real
// windowed client, signed in to the demo service's paid account and connected through the
// sing-box stand-in, sampled from /proc/PID/stat (user + system time of all its threads) over a
// fixed span (60 s; MORVANE_BENCH_CPU_SECONDS=N for a quick look). The figure is the share of one
// core. The target: minimised, under 1 %.
//
// The visible window is measured three times, each by a new client: drawn through the graphics
// adapter (Qt Quick's default path, chosen with QSG_RHI_BACKEND=opengl), through Qt Quick's
// software renderer (QT_QUICK_BACKEND=software), and with the client's own choice. A last line
// compares the client's choice with the default path. Where Mesa's llvmpipe draws (a virtual X
// server), the target is at most 15 % of the default path's cost.
//
// Run under a display with a secret service, as a person would see it: a window manager
// (openbox, started here unless one is already running) minimises the window, and xdotool
// clicks the power button:
//   dbus-run-session -- bash scripts/with-secret-service.sh \
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/benchmarks/bench_window_cpu
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The power button's centre in the window at its default size (420x760), under the top bar and the
// state pill of the home tab.
constexpr QPoint kPowerButton(210, 206);

QString binary(const QString& relative) {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

QString standinDir() {
    const QByteArray fromEnv = qgetenv("MORVANE_STANDIN_DIR");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return binary(QStringLiteral("../tests/standins/bin"));
}

int sampleSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("MORVANE_BENCH_CPU_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Polls until the predicate holds; false after the time-out.
template<typename Predicate> bool waitUntil(Predicate done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// User + system CPU time from a stat file of /proc, in seconds.
std::optional<double> cpuSecondsOf(const QString& statFile) {
    const QString stat = readText(statFile);
    // The command name (field 2) may hold spaces; the fields after it are plain numbers.
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return std::nullopt;
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    // fields[0] is field 3 (state): utime is field 14, stime field 15.
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The whole process, all threads: the GUI thread, the render thread, Mesa's rasteriser threads.
std::optional<double> cpuSeconds(qint64 pid) {
    return cpuSecondsOf(QStringLiteral("/proc/%1/stat").arg(pid));
}

// The GUI thread alone: the event loop, the state objects, QML bindings and animations.
std::optional<double> guiThreadCpuSeconds(qint64 pid) {
    return cpuSecondsOf(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
}

// Context switches of each thread of the process, by thread id: how often it wakes up.
std::map<QString, qint64> contextSwitches(qint64 pid) {
    std::map<QString, qint64> byThread;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList lines = readText(tasks.filePath(task + QStringLiteral("/status"))).split('\n');
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("voluntary_ctxt_switches:")) ||
                line.startsWith(QLatin1String("nonvoluntary_ctxt_switches:")))
                byThread[task] += line.section(QLatin1Char(':'), 1).trimmed().toLongLong();
    }
    return byThread;
}

// The switches between two readings: a thread that ended meanwhile takes its count with it (it is
// not counted), one that started counts from zero.
qint64 switchesBetween(const std::map<QString, qint64>& before, const std::map<QString, qint64>& after) {
    qint64 total = 0;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        total += count - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

// Runs a short command to its end; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments,
                           const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

void stop(QProcess& process, int timeoutMs) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// How the window is drawn: what the client is told through its environment.
enum class ScenePath { Adapter, Software, Automatic };

const char* nameOf(ScenePath path) {
    switch (path) {
    case ScenePath::Adapter:
        return "graphics adapter";
    case ScenePath::Software:
        return "software renderer";
    case ScenePath::Automatic:
        return "the client's choice";
    }
    return "";
}

// The windowed client connected to the demo service, started again for each way of drawing.
class ConnectedClient {
public:
    ~ConnectedClient() {
        // SIGTERM closes the window through the exit clean-up, which tells the demo service.
        stop(m_client, 60000);
        stop(m_demo, 5000);
        stop(m_windowManager, 5000);
    }

    // Empty when connected, drawing the given way; otherwise what went wrong.
    QString connectDrawing(ScenePath path) {
        if (m_path == path && running())
            return {};
        stop(m_client, 60000);
        m_path = path;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
        if (path == ScenePath::Adapter)
            environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        else if (path == ScenePath::Software)
            environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        m_client.setProcessEnvironment(environment);
        return startClientAndConnect();
    }

    // Empty when ready to start clients; otherwise what went wrong.
    QString start() {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("no display: run under xvfb-run");
        for (const char* tool : {"xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool));
        if (QString error = startWindowManager(); !error.isEmpty())
            return error;
        if (QString error = startDemo(); !error.isEmpty())
            return error;
        return signIn();
    }

    qint64 pid() const { return m_client.processId(); }
    // Read from /proc: without an event loop QProcess does not notice the end by itself.
    bool running() const {
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid()));
        const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
        return pid() > 0 && close > 0 && stat.mid(close + 2, 1) != QLatin1String("Z");
    }
    // The client's log so far (--verbose, on its standard error).
    QString log() const { return readText(m_dir.filePath(QStringLiteral("client.log"))); }

    // Minimises or restores the window through the window manager; true once the window manager
    // reports the state (ICCCM WM_STATE).
    bool setMinimised(bool minimised) {
        const QString id = QString::number(m_window);
        if (minimised)
            run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), id});
        else
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        const QString want = minimised ? QStringLiteral("Iconic") : QStringLiteral("Normal");
        return waitUntil(
            [&] {
                const auto state =
                    run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")});
                return state && state->contains(QStringLiteral("window state: ") + want);
            },
            10000);
    }

private:
    QString startWindowManager() {
        const QString ready = m_dir.filePath(QStringLiteral("wm-ready"));
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.start(
            QStringLiteral("openbox"),
            {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
        if (!m_windowManager.waitForStarted(10000))
            return QStringLiteral("openbox did not start: run scripts/install-deps.sh");
        // openbox leaves at once when another window manager runs on this display: use that one.
        waitUntil([&] { return QFile::exists(ready) || m_windowManager.state() == QProcess::NotRunning; },
                  10000);
        return {};
    }

    QString startDemo() {
        m_password = QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString output = m_dir.filePath(QStringLiteral("demo.log"));
        m_demo.setStandardOutputFile(output);
        m_demo.setStandardErrorFile(output);
        m_demo.start(
            binary(QStringLiteral("../demo/morvane-demo-backend")),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo-password"), m_password});
        const QString marker = QStringLiteral("listening on ");
        if (!waitUntil([&] { return readText(output).contains(marker); }, 30000))
            return QStringLiteral("the demo service did not start (build morvane-demo-backend)");
        const QString text = readText(output);
        m_baseUrl = text.mid(text.indexOf(marker) + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
        const QString emailMarker = QStringLiteral("demo account e-mail: ");
        m_email = text.mid(text.indexOf(emailMarker) + emailMarker.size())
                      .section(QLatin1Char('\n'), 0, 0)
                      .trimmed();

        m_config = m_dir.filePath(QStringLiteral("client.ini"));
        QFile config(m_config);
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("no configuration");
        config.write(("[backend]\nbase_url=" + m_baseUrl + "\n[health]\nprobe_urls=" + m_baseUrl +
                      "/generate_204\n[engine]\nsingbox_path=" + standinDir() +
                      "/sing-box\n[service]\nname=\n")
                         .toUtf8());
        return {};
    }

    QStringList clientArguments() const {
        return {QStringLiteral("--config"), m_config, QStringLiteral("--data-dir"),
                m_dir.filePath(QStringLiteral("data"))};
    }

    QString signIn() {
        if (!run(binary(QStringLiteral("../src/morvane-vpn")),
                 clientArguments() + QStringList{QStringLiteral("login"), m_email}, m_password.toUtf8()))
            return QStringLiteral("signing in to the demo account failed (is a secret service running?)");
        return {};
    }

    QString startClientAndConnect() {
        QFile::remove(m_dir.filePath(QStringLiteral("client.log")));
        m_client.setStandardOutputFile(QProcess::nullDevice());
        m_client.setStandardErrorFile(m_dir.filePath(QStringLiteral("client.log")));
        m_client.start(binary(QStringLiteral("../src/morvane-vpn")),
                       clientArguments() + QStringList{QStringLiteral("--verbose")});
        if (!m_client.waitForStarted(10000))
            return QStringLiteral("the client did not start (build morvane-vpn)");
        // The home tab logs its banner check when it starts, after the splash.
        if (!waitUntil([&] { return log().contains(QStringLiteral("HOME ADS: ")) || !running(); }, 60000) ||
            !running())
            return QStringLiteral("the home screen did not show");
        const auto found =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"),
                 QStringLiteral("^Morvane VPN$")});
        m_window = found ? found->section(QLatin1Char('\n'), 0, 0).toULongLong() : 0;
        if (!m_window)
            return QStringLiteral("the client's window was not found");
        const QString id = QString::number(m_window);
        for (int attempt = 0; attempt < 5 && !log().contains(QStringLiteral("CONNECTION START")); ++attempt) {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                 QString::number(kPowerButton.x()), QString::number(kPowerButton.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
            waitUntil([&] { return log().contains(QStringLiteral("CONNECTION START")); }, 5000);
        }
        if (!waitUntil([&] { return log().contains(QStringLiteral("CONNECTION SUCCESS")) || !running(); },
                       60000) ||
            !running())
            return QStringLiteral("the client did not connect; its log:\n") + log();
        return {};
    }

    QTemporaryDir m_dir;
    QProcess m_windowManager;
    QProcess m_demo;
    QProcess m_client;
    QString m_password;
    QString m_email;
    QString m_baseUrl;
    QString m_config;
    quint64 m_window = 0;
    std::optional<ScenePath> m_path;
};

std::unique_ptr<ConnectedClient> g_client;
QString g_startError;

std::map<ScenePath, double> g_visibleCpu;

ConnectedClient* connectedClient(ScenePath path) {
    if (!g_client && g_startError.isEmpty()) {
        g_client = std::make_unique<ConnectedClient>();
        g_startError = g_client->start();
    }
    if (g_client && g_startError.isEmpty())
        g_startError = g_client->connectDrawing(path);
    return g_startError.isEmpty() ? g_client.get() : nullptr;
}

void measure(benchmark::State& state, ScenePath path, bool minimised) {
    ConnectedClient* client = connectedClient(path);
    if (!client) {
        state.SkipWithError(qPrintable(g_startError));
        return;
    }
    if (!client->setMinimised(minimised)) {
        state.SkipWithError("the window manager did not change the window's state");
        return;
    }
    QThread::sleep(3); // the change settles: the last frame, the animations stopping or starting
    const int seconds = sampleSeconds();
    for (auto _ : state) {
        const auto before = cpuSeconds(client->pid());
        const auto guiBefore = guiThreadCpuSeconds(client->pid());
        const auto switchesBefore = contextSwitches(client->pid());
        QThread::sleep(seconds);
        const auto after = cpuSeconds(client->pid());
        const auto guiAfter = guiThreadCpuSeconds(client->pid());
        const auto switchesAfter = contextSwitches(client->pid());
        if (!before || !after || !guiBefore || !guiAfter || !client->running()) {
            state.SkipWithError("the client ended");
            return;
        }
        const double cpu = (*after - *before) / seconds * 100.0;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = cpu;
        state.counters["gui_thread_cpu_percent"] = (*guiAfter - *guiBefore) / seconds * 100.0;
        state.counters["wakeups_per_s"] = double(switchesBetween(switchesBefore, switchesAfter)) / seconds;
        if (!minimised)
            g_visibleCpu[path] = cpu;
    }
    // Which way the client's own choice went, from its log.
    const QString log = client->log();
    const qsizetype line = log.indexOf(QStringLiteral("APP RENDERER: "));
    if (line >= 0)
        state.SetLabel(qPrintable(log.mid(line).section(QLatin1Char('\n'), 0, 0).trimmed()));
}

void BM_ConnectedWindowVisible_Adapter(benchmark::State& state) {
    measure(state, ScenePath::Adapter, false);
}
BENCHMARK(BM_ConnectedWindowVisible_Adapter)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConnectedWindowVisible_Software(benchmark::State& state) {
    measure(state, ScenePath::Software, false);
}
BENCHMARK(BM_ConnectedWindowVisible_Software)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConnectedWindowVisible_Automatic(benchmark::State& state) {
    measure(state, ScenePath::Automatic, false);
}
BENCHMARK(BM_ConnectedWindowVisible_Automatic)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConnectedWindowMinimised(benchmark::State& state) {
    measure(state, ScenePath::Automatic, true);
}
BENCHMARK(BM_ConnectedWindowMinimised)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The three visible figures side by side, and the client's choice against the default path.
void printComparison() {
    if (g_visibleCpu.size() < 3)
        return;
    std::printf("\nvisible, connected, idle (%% of one core):");
    for (const auto& [path, cpu] : g_visibleCpu)
        std::printf("  %s %.1f", nameOf(path), cpu);
    const double adapter = g_visibleCpu[ScenePath::Adapter];
    if (adapter > 0)
        std::printf("\nthe client's choice costs %.0f %% of the graphics adapter path's\n",
                    g_visibleCpu[ScenePath::Automatic] / adapter * 100.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printComparison();
    g_client.reset();
    return 0;
}
