// The connection end to end with real parts: the real engine runs the sing-box stand-in, which
// creates a real TUN adapter "morvane0" and writes packets into it; the kernel's counters of that
// adapter, read by the Linux traffic reader, become the usage reports that the fake backend gets.
//
// Creating an adapter needs root and /dev/net/tun. The test then runs in a child copy of itself
// that has its own network and mount namespaces (a private loopback, a fresh /sys), so nothing
// it does reaches the machine's own network. Elsewhere it is skipped, saying why.
#include "platform/linux_traffic_stats.h"
#include "platform/tcp_connector.h"
#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/service_vpn_engine.h"
#include "services/session_service.h"
#include "services/vpn_controller.h"
#include "services/vpn_engine_service.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_firewall_block.h"
#include "support/service_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_LINUX
#include "platform/linux/singbox_platform_linux.h"
#include "platform/service_client.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

// Set in the child copy that runs inside its own namespaces.
constexpr const char* kInsideVariable = "MORVANE_E2E_PRIVATE_NETWORK";
// The child's exit code when it could not make its namespaces.
constexpr int kCannotIsolate = 77;

constexpr int kPacketsPerBurst = 10;
constexpr int kPacketBytes = 1000;
constexpr qint64 kBurstBytes = kPacketsPerBurst * kPacketBytes;

bool insidePrivateNetwork() {
    return qgetenv(kInsideVariable) == "1";
}

#ifdef Q_OS_LINUX
// Gives this process (before it starts any thread) a network namespace with only an unused
// loopback, and a mount namespace where /sys shows that network. Empty on success.
QString enterPrivateNetwork() {
    const auto failed = [](const char* what) {
        return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
    };
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return failed("unshare(CLONE_NEWNET | CLONE_NEWNS)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making mounts private");
    if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        return failed("mounting /sys for the new network");
    // No IPv6 chatter (router solicitations) out of the new adapter: only the test's bytes count.
    for (const char* path :
         {"/proc/sys/net/ipv6/conf/all/disable_ipv6", "/proc/sys/net/ipv6/conf/default/disable_ipv6"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::WriteOnly))
            file.write("1");
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0 &&
                    (loopback.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0);
    const QString problem = up ? QString() : failed("bringing the loopback up");
    if (control >= 0)
        ::close(control);
    return problem;
}
#endif

#ifdef Q_OS_LINUX
qint64 counter(const QString& name) {
    QFile file(QStringLiteral("/sys/class/net/morvane0/statistics/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

// Sets an environment variable for what starts while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

// The controller over real parts: the engine on the sing-box stand-in (in this process, or in the
// privileged service of this build, run in this namespace), the kernel's counters, the backend
// clients against the fake backend on the private loopback.
struct Rig : ServiceFixture {
    LinuxSingboxPlatform platform{SingboxPlatformOptions{standinDir() + QStringLiteral("/sing-box"),
                                                         dir.path(), dir.filePath(QStringLiteral("program")),
                                                         dir.filePath(QStringLiteral("work"))}};
    VpnEngineService localEngine{logger, clock, api, platform,
                                 QStringList{backend.baseUrl() + QStringLiteral("/generate_204")}};
    std::unique_ptr<QProcess> service;
    std::unique_ptr<ServiceClient> serviceClient;
    std::unique_ptr<ServiceVpnEngine> serviceEngine;
    bool throughTheService;
    QString serviceLog;
    VpnEngine& engine;
    QString configPath = throughTheService ? dir.filePath(QStringLiteral("run/tunnel/sing-box-config.json"))
                                           : platform.configPath();
    LinuxTrafficStatsService traffic;
    PlanService plans{api, clock, logger, auth, ads};
    ServerRepository servers{api, clock, logger};
    SessionService sessions{api, auth, clock, logger};
    FakeConnectivityMonitor connectivity;
    QtTcpConnector connector;
    ServerLatencyService latency{connector, clock, logger};
    FakeFirewallBlock firewall{clock};
    FakeHostResolver resolver;
    KillSwitch killSwitch{firewall, resolver, preferences, logger, {}};
    VpnController controller{clock,    logger, preferences, auth,         plans,   servers,
                             sessions, engine, traffic,     connectivity, latency, killSwitch};

    explicit Rig(bool viaService = false) : throughTheService(viaService), engine(chooseEngine()) {
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        backend.on("GET", QStringLiteral("/generate_204"), FakeResponse::text({}, 204));
        Json plan = {{"success", true}};
        plan["plan_status"] = {{"plan_code", "pro"}, {"can_connect", true}, {"session_limit_minutes", 60}};
        backend.on("GET", QStringLiteral("/user/plan-status"), FakeResponse::json(plan));
        Json endpoint = {{"label", "Reality"},
                         {"protocol", "vless"},
                         {"host", "nl1.example.net"},
                         {"port", 443},
                         {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                         {"flow", "xtls-rprx-vision"},
                         {"sni", "www.microsoft.com"},
                         {"public_key", "O5TFLSKvG23HqiBi-nm_idrdkZ2ZGpq6-QyDG5rMgBQ"},
                         {"short_id", "0123abcd"},
                         {"is_active", true},
                         {"priority_order", 1}};
        Json server = {{"id", 7},
                       {"server_name", "NL 1"},
                       {"country", "Singapore"},
                       {"status", "ACTIVE"},
                       {"health_status", "healthy"},
                       {"ports", {443}}};
        server["endpoints"] = Json::array({endpoint});
        Json catalogue = {{"success", true}};
        catalogue["servers"] = Json::array({server});
        backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::json(catalogue));
        backend.on("POST", QStringLiteral("/sessions/start"),
                   FakeResponse::json({{"success", true}, {"session_id", 41}}));
        backend.on("POST", QStringLiteral("/sessions/usage"), FakeResponse::json({{"success", true}}));
        backend.on("POST", QStringLiteral("/sessions/end"), FakeResponse::json({{"success", true}}));
    }

    ~Rig() {
        if (service && service->state() != QProcess::NotRunning) {
            service->terminate();
            service->waitForFinished(10000);
        }
    }

    VpnEngine& chooseEngine() {
        if (!throughTheService)
            return localEngine;
        QFile settings(dir.filePath(QStringLiteral("service.ini")));
        if (!settings.open(QIODevice::WriteOnly))
            qFatal("cannot write the service's settings");
        settings.write(("[engine]\nsingbox_path=" + standinDir() + "/sing-box\n").toUtf8());
        settings.close();
        // sing-box takes the service's environment: the stand-in makes its adapter.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QString::fromLatin1(kInsideVariable));
        environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN_PACKETS"), QString::number(kPacketsPerBurst));
        environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN_PACKET_BYTES"), QString::number(kPacketBytes));
        const QString socket = dir.filePath(QStringLiteral("run/service.sock"));
        service = std::make_unique<QProcess>();
        service->setProcessEnvironment(environment);
        // Its log holds sing-box's output now.
        service->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(service.get(), &QProcess::readyRead, service.get(),
                         [this] { serviceLog += QString::fromUtf8(service->readAll()); });
        service->start(qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") +
                           QStringLiteral("/src/morvane-vpn-service"),
                       {QStringLiteral("--name"), socket, QStringLiteral("--config"), settings.fileName()});
        if (!service->waitForStarted() || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000))
            qFatal("the service did not start");
        serviceClient = std::make_unique<ServiceClient>(socket, clock);
        serviceEngine = std::make_unique<ServiceVpnEngine>(
            *serviceClient, logger, api, QStringList{backend.baseUrl() + QStringLiteral("/generate_204")});
        return *serviceEngine;
    }

    bool logged(const QString& line) const { return logger.captured().contains(line); }
    // sing-box's output is logged in the chunks it arrives in, which may hold several lines.
    int outputLines(const QString& text) const {
        int n = 0;
        for (const QString& line : logger.captured())
            n += line.startsWith(QStringLiteral("SING-BOX OUT: ")) ? int(line.count(text)) : 0;
        return n + int(serviceLog.count(text));
    }

    // Nothing in flight but the connection's one-second timer.
    bool settle(int timers) {
        return QTest::qWaitFor([&] { return clock.pendingTimers() == timers; }, 10000);
    }
    bool tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1s);
            if (!settle(1))
                return false;
        }
        return true;
    }

    // Asks the stand-in for one burst of packets and waits until it has written them.
    bool burst() {
        const QList<qint64> pids = LinuxSingboxPlatform::processesRunning(configPath);
        if (pids.size() != 1)
            return false;
        // A chunk of output is one log line: its line break is written escaped.
        const QString done = QStringLiteral("INFO[0000] tun: wrote %1 packets, %2 bytes to morvane0\\n")
                                 .arg(kPacketsPerBurst)
                                 .arg(kBurstBytes);
        const int before = outputLines(done);
        ::kill(pid_t(pids.first()), SIGUSR1);
        return QTest::qWaitFor([&] { return outputLines(done) == before + 1; }, 10000);
    }

    QList<Json> usageReports() const {
        QList<Json> out;
        for (const RecordedRequest& r : backend.requestsTo("POST", QStringLiteral("/sessions/usage")))
            out.append(r.json());
        return out;
    }
};

QString totals(const Json& report) {
    return QStringLiteral("rx=%1 tx=%2 total=%3 delta=%4")
        .arg(jsonText(report["bytes_rx"]), jsonText(report["bytes_tx"]), jsonText(report["total_bytes"]),
             jsonText(report["delta_bytes"]));
}

#endif

} // namespace

class TunnelEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void usageReportsCountTheBytesWrittenIntoTheTunnel_data() {
        QTest::addColumn<bool>("throughTheService");
        QTest::newRow("in process") << false;
        QTest::newRow("through the service") << true;
    }
    void usageReportsCountTheBytesWrittenIntoTheTunnel() {
#ifndef Q_OS_LINUX
        QSKIP("the TUN adapter of this test is made with Linux's /dev/net/tun");
#else
        if (!insidePrivateNetwork()) {
            if (::geteuid() != 0)
                QSKIP("needs root to create the TUN adapter morvane0 in a network namespace of its own");
            if (!QFile::exists(QStringLiteral("/dev/net/tun")))
                QSKIP("needs /dev/net/tun to create the TUN adapter morvane0");
            runInsidePrivateNetwork(QTest::currentTestFunction() + QStringLiteral(":") +
                                    QString::fromUtf8(QTest::currentDataTag()));
            return;
        }
        QFETCH(bool, throughTheService);
        runTunnel(throughTheService);
#endif
    }

private:
#ifdef Q_OS_LINUX
    // Runs this test function again in a child that makes its own namespaces first.
    void runInsidePrivateNetwork(const QString& function) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kCannotIsolate)
            QSKIP(qPrintable(QStringLiteral("cannot make a private network namespace: ") + output.trimmed()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(" 0 failed, 0 skipped")), qPrintable(output));
    }

    void runTunnel(bool throughTheService) {
        QVERIFY2(QFileInfo(standinDir() + QStringLiteral("/sing-box")).isExecutable(),
                 qPrintable(standinDir()));
        Rig rig(throughTheService);
        rig.logger.setCapture(true);
        QVERIFY2(!QFile::exists(QStringLiteral("/sys/class/net/morvane0")), "not a private network");

        // Connect: sing-box starts and makes the adapter, the probe passes, the session opens.
        std::shared_ptr<Pending<void>> connecting;
        {
            ScopedEnv tun("MORVANE_SINGBOX_TUN", "1");
            ScopedEnv packets("MORVANE_SINGBOX_TUN_PACKETS", QByteArray::number(kPacketsPerBurst));
            ScopedEnv bytes("MORVANE_SINGBOX_TUN_PACKET_BYTES", QByteArray::number(kPacketBytes));
            connecting = start(rig.controller.connect());
            QVERIFY(QTest::qWaitFor(
                [&] { return connecting->done || rig.outputLines("INFO[0000] sing-box started") == 1; },
                10000));
        }
        QVERIFY2(!connecting->done, qPrintable(rig.logger.captured().join('\n')));
        QVERIFY(QFile::exists(QStringLiteral("/sys/class/net/morvane0")));
        // (The service's start wait runs on its own clock: it answers some 3 s later.)
        rig.clock.advance(VpnEngineService::kStartWait);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return rig.clock.pendingTimers() == 1 && rig.clock.nextDelay() == VpnController::kSettleWait;
            },
            15000));
        rig.clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY2(rig.controller.isConnected(), qPrintable(rig.controller.statusMessage()));
        QCOMPARE(rig.controller.statusMessage(), QStringLiteral("Connected via Reality"));
        QVERIFY(rig.logged("SESSION HEARTBEAT: baseline rx=0 tx=0 uid_rx=-1 uid_tx=-1"));

        // A burst reaches the kernel's counters of the adapter, and the speed shows it.
        QVERIFY(rig.tick(1));
        QVERIFY(rig.burst());
        QCOMPARE(counter(QStringLiteral("rx_bytes")), kBurstBytes);
        QCOMPARE(counter(QStringLiteral("tx_bytes")), qint64(0));
        QVERIFY(rig.tick(1));
        QCOMPARE(rig.controller.downloadSpeedText(), QStringLiteral("9.8 KB/s"));

        // The report at 30 s carries it.
        QVERIFY(rig.tick(28));
        QCOMPARE(rig.usageReports().size(), 1);
        QCOMPARE(totals(rig.usageReports().last()), QStringLiteral("rx=10000 tx=0 total=10000 delta=10000"));

        // Two more bursts: the next report has the whole session and the part not yet reported.
        QVERIFY(rig.burst());
        QVERIFY(rig.burst());
        QVERIFY(rig.tick(30));
        QCOMPARE(rig.usageReports().size(), 2);
        QCOMPARE(totals(rig.usageReports().last()), QStringLiteral("rx=30000 tx=0 total=30000 delta=20000"));

        // The last burst goes with the disconnect's final report; sing-box and its adapter go away.
        QVERIFY(rig.burst());
        auto disconnecting = start(rig.controller.disconnect());
        QVERIFY(disconnecting->wait(20000));
        QCOMPARE(rig.usageReports().size(), 3);
        QCOMPARE(totals(rig.usageReports().last()), QStringLiteral("rx=40000 tx=0 total=40000 delta=10000"));
        QCOMPARE(jsonText(rig.usageReports().last()["duration_seconds"]), QStringLiteral("0"));
        const QList<RecordedRequest> ends = rig.backend.requestsTo("POST", QStringLiteral("/sessions/end"));
        QCOMPARE(ends.size(), 1);
        QCOMPARE(jsonText(ends.first().json()["disconnect_reason"]), QStringLiteral("user_disconnect"));
        QVERIFY(!rig.engine.isRunning());
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/sys/class/net/morvane0")));
    }
#endif
};

int main(int argc, char* argv[]) {
#ifdef Q_OS_LINUX
    // Namespaces are made before Qt starts any thread: a mount namespace needs a single thread.
    if (insidePrivateNetwork()) {
        const QString problem = enterPrivateNetwork();
        if (!problem.isEmpty()) {
            std::fprintf(stdout, "%s\n", qPrintable(problem));
            return kCannotIsolate;
        }
    }
#endif
    QCoreApplication app(argc, argv);
    TunnelEndToEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tunnel_e2e.moc"
