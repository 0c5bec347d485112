// "Block the internet when the VPN drops", proven on a real network: the client's own nftables
// table, written by the real nft program, between a client namespace and an "outside" one.
//
//   client namespace                                    outside namespace
//   ks-in 198.51.100.1/24, 192.168.77.1/24, 2001:db8::1  ks-out 198.51.100.2/24 (the VPN server),
//   default route via 198.51.100.2                       192.168.77.2/24 (the router), 2001:db8::2
//   morvane0 172.19.0.1/30 (the sing-box stand-in:       lo: 203.0.113.10 (a site, TCP 8080),
//   every packet as a UDP datagram to 198.51.100.2:443)   203.0.113.53 (a resolver, UDP 53)
//                                                        srv0 172.19.0.2/30 (the tunnel's far end)
//
// The site answers "hello from outside" on TCP 8080 at every address of the outside, and the
// resolver answers any datagram. A connection the block drops fails at once with EPERM (the
// firewall refused it), while one without a route would fail with ENETUNREACH.
//
// Making namespaces, adapters and firewall rules needs root: the test runs each function in a child
// copy of itself that has its own network and mount namespaces, and starts the outside as another
// copy that has its own network namespace. Elsewhere it is skipped, saying why.
#include "platform/linux_traffic_stats.h"
#include "platform/host_resolver.h"
#include "platform/tcp_connector.h"
#include "services/kill_switch.h"
#include "services/plan_service.h"
#include "services/server_latency_service.h"
#include "services/server_repository.h"
#include "services/session_service.h"
#include "services/vpn_controller.h"
#include "services/vpn_engine_service.h"
#include "support/fake_connectivity_monitor.h"
#include "support/service_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <functional>

#ifdef Q_OS_LINUX
#include "platform/linux/nft_firewall_block.h"
#include "platform/linux/singbox_platform_linux.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

// "client": a test function inside its own namespaces; "outside": the far side of the veth.
constexpr const char* kRoleVariable = "MORVANE_KILL_SWITCH_ROLE";
constexpr int kCannotIsolate = 77;

const QString kSite = QStringLiteral("203.0.113.10");
const QString kResolver = QStringLiteral("203.0.113.53");
const QString kRouter = QStringLiteral("192.168.77.2");
const QString kSite6 = QStringLiteral("2001:db8::2");
const QString kEndpoint = QStringLiteral("198.51.100.2");
constexpr quint16 kSitePort = 8080;
const QByteArray kHello = "hello from outside\n";

QByteArray role() {
    return qgetenv(kRoleVariable);
}

#ifdef Q_OS_LINUX
QString systemError(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

// Runs a command of the ip or nft programs; its output, or a line starting "FAILED" with why.
QString sh(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("FAILED %1 %2: ").arg(program, arguments.join(u' ')) +
               QString::fromLocal8Bit(process.readAll());
    return QString::fromLocal8Bit(process.readAll());
}
QString ip(const QString& arguments) {
    return sh(QStringLiteral("ip"), arguments.split(u' '));
}
QString nft(const QString& arguments) {
    QString program = QStringLiteral("/usr/sbin/nft");
    if (!QFile::exists(program))
        program = QStringLiteral("nft");
    return sh(program, arguments.split(u' '));
}

bool bringUp(const char* name) {
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (control >= 0)
        ::close(control);
    return up;
}

// The client's namespaces, made before Qt starts any thread. Empty on success.
QString enterClientNamespaces() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return QStringLiteral("unshare: ") + systemError(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("making mounts private: ") + systemError(errno);
    if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        return QStringLiteral("mounting /sys: ") + systemError(errno);
    return bringUp("lo") ? QString() : QStringLiteral("bringing the loopback up: ") + systemError(errno);
}

// What a connection attempt came to: the error (0 when it connected) and what was read.
struct Probe {
    int error = 0;
    QByteArray answer;

    QString describe() const {
        return error ? QStringLiteral("failed: %1 (%2)").arg(systemError(error)).arg(error)
                     : QStringLiteral("answered: ") + QString::fromLatin1(answer);
    }
};

sockaddr_storage socketAddress(const QString& address, quint16 port, socklen_t& length) {
    sockaddr_storage storage{};
    if (address.contains(u':')) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.toLatin1().constData(), &in6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &in4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    return storage;
}

// Waits until `fd` is ready for `events`, at most `ms`; false on time-out.
bool ready(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Connects to the site over TCP (through `device` only, when given) and reads its answer.
Probe fetch(const QString& address, quint16 port, const char* device = nullptr, int timeoutMs = 5000) {
    socklen_t length = 0;
    const sockaddr_storage to = socketAddress(address, port, length);
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    Probe probe;
    if (device)
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, socklen_t(std::strlen(device)));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), length) != 0 && errno != EINPROGRESS) {
        probe.error = errno;
    } else if (!ready(fd, POLLOUT, timeoutMs)) {
        probe.error = ETIMEDOUT;
    } else {
        socklen_t size = sizeof probe.error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &probe.error, &size);
        while (probe.error == 0 && ready(fd, POLLIN, 5000)) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            probe.answer.append(buffer, int(n));
        }
    }
    ::close(fd);
    return probe;
}

// One DNS-sized question to the resolver over UDP, and its answer.
Probe askResolver() {
    socklen_t length = 0;
    const sockaddr_storage to = socketAddress(kResolver, 53, length);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Probe probe;
    const char question[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07example\x03org\x00\x00\x01\x00\x01";
    if (::sendto(fd, question, sizeof question - 1, 0, reinterpret_cast<const sockaddr*>(&to), length) < 0) {
        probe.error = errno;
    } else if (!ready(fd, POLLIN, 2000)) {
        probe.error = ETIMEDOUT;
    } else {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        probe.answer = QByteArray(buffer, int(qMax<ssize_t>(n, 0)));
    }
    ::close(fd);
    return probe;
}

// ---- The outside ----------------------------------------------------------------------------

int listening(int family, int type, const QString& address, quint16 port) {
    socklen_t length = 0;
    const sockaddr_storage at = socketAddress(address, port, length);
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), length) != 0 || (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        std::printf("FAILED bind %s:%u: %s\n", qPrintable(address), port, strerror(errno));
        std::exit(1);
    }
    return fd;
}

// The outside: its own network namespace, the far end of the veth (moved in by the client), the
// site, the resolver and the tunnel's far end. Runs until its standard input closes.
int outsideMain(int argc, char* argv[]) {
    if (::unshare(CLONE_NEWNET) != 0 || !bringUp("lo")) {
        std::printf("FAILED unshare: %s\n", strerror(errno));
        return kCannotIsolate;
    }
    QCoreApplication app(argc, argv); // for the ip commands it runs
    std::printf("READY\n");
    std::fflush(stdout);
    for (int i = 0; i < 1000 && ::if_nametoindex("ks-out") == 0; ++i)
        ::usleep(10000);
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "srv0", IFNAMSIZ - 1);
    if (tun < 0 || ::ioctl(tun, TUNSETIFF, &request) != 0) {
        std::printf("FAILED srv0: %s\n", strerror(errno));
        return 1;
    }
    for (const char* command :
         {"addr add 198.51.100.2/24 dev ks-out", "addr add 192.168.77.2/24 dev ks-out",
          "-6 addr add 2001:db8::2/64 dev ks-out nodad", "link set ks-out up", "addr add 203.0.113.10/32 dev lo",
          "addr add 203.0.113.53/32 dev lo", "addr add 172.19.0.2/30 dev srv0", "link set srv0 up"}) {
        const QString result = ip(QString::fromLatin1(command));
        if (result.startsWith(QLatin1String("FAILED"))) {
            std::printf("%s\n", qPrintable(result));
            return 1;
        }
    }
    const int site = listening(AF_INET, SOCK_STREAM, QStringLiteral("0.0.0.0"), kSitePort);
    const int site6 = listening(AF_INET6, SOCK_STREAM, kSite6, kSitePort);
    const int resolver = listening(AF_INET, SOCK_DGRAM, kResolver, 53);
    const int relay = listening(AF_INET, SOCK_DGRAM, kEndpoint, 443);
    std::printf("SERVING\n");
    std::fflush(stdout);

    sockaddr_storage client{};
    socklen_t clientLength = 0;
    char buffer[65536];
    pollfd fds[] = {{0, POLLIN, 0},        {site, POLLIN, 0}, {site6, POLLIN, 0},
                    {resolver, POLLIN, 0}, {relay, POLLIN, 0}, {tun, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 6, -1) < 0 && errno != EINTR)
            return 1;
        if (fds[0].revents)
            return 0; // the client has gone
        for (const int listener : {site, site6}) {
            if (!(fds[listener == site ? 1 : 2].revents & POLLIN))
                continue;
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                (void)::write(connection, kHello.constData(), size_t(kHello.size()));
                ::close(connection);
            }
        }
        if (fds[3].revents & POLLIN) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(resolver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n > 0)
                ::sendto(resolver, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        if (fds[4].revents & POLLIN) {
            clientLength = sizeof client;
            const ssize_t n = ::recvfrom(relay, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &clientLength);
            if (n > 0)
                (void)::write(tun, buffer, size_t(n));
        }
        if (fds[5].revents & POLLIN) {
            const ssize_t n = ::read(tun, buffer, sizeof buffer);
            if (n > 0 && clientLength > 0)
                ::sendto(relay, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), clientLength);
        }
    }
}

// ---- The client side --------------------------------------------------------------------------

// The outside, and the veth to it.
struct Network {
    QProcess outside;
    QString problem; // empty when the network is up

    Network() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("outside"));
        outside.setProcessEnvironment(environment);
        outside.start(QCoreApplication::applicationFilePath(), {});
        if (!waitForLine("READY"))
            return;
        const QString pid = QString::number(outside.processId());
        for (const QString& command :
             {QStringLiteral("link add name ks-in type veth peer name ks-out netns ") + pid,
              QStringLiteral("addr add 198.51.100.1/24 dev ks-in"), QStringLiteral("addr add 192.168.77.1/24 dev ks-in"),
              QStringLiteral("-6 addr add 2001:db8::1/64 dev ks-in nodad"), QStringLiteral("link set ks-in up"),
              QStringLiteral("route add default via 198.51.100.2 dev ks-in")}) {
            const QString result = ip(command);
            if (result.startsWith(QLatin1String("FAILED"))) {
                problem = result;
                return;
            }
        }
        waitForLine("SERVING");
    }
    ~Network() {
        outside.closeWriteChannel();
        if (!outside.waitForFinished(5000))
            outside.kill();
    }

    bool waitForLine(const char* line) {
        QByteArray seen;
        const bool found = QTest::qWaitFor(
            [&] {
                seen += outside.readAllStandardOutput();
                return seen.contains(line) || seen.contains("FAILED") || outside.state() == QProcess::NotRunning;
            },
            10000);
        if (!found || !seen.contains(line))
            problem = QStringLiteral("the outside did not come up: ") + QString::fromLocal8Bit(seen);
        return problem.isEmpty();
    }
};

// Sets an environment variable for what starts while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

// A paid user may connect to server 7, whose endpoint is the VPN server of the outside.
void serveTheService(FakeBackend& backend) {
    backend.on("POST", QStringLiteral("/users/guest-login"),
               FakeResponse::json({{"success", true},
                                   {"token", "user-token-block-1"},
                                   {"user", {{"id", 9}, {"type", "user"}, {"is_premium", true}}}}));
    backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", true}}));
    Json plan = {{"success", true}};
    plan["plan_status"] = {{"plan_code", "pro"}, {"can_connect", true}, {"session_limit_minutes", 60}};
    backend.on("GET", QStringLiteral("/user/plan-status"), FakeResponse::json(plan));
    Json endpoint = {{"label", "Reality"},
                     {"protocol", "vless"},
                     {"host", toStd(kEndpoint)},
                     {"port", 443},
                     {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                     {"sni", "www.example.com"},
                     {"public_key", "O5TFLSKvG23HqiBi-nm_idrdkZ2ZGpq6-QyDG5rMgBQ"},
                     {"short_id", "0123abcd"},
                     {"is_active", true},
                     {"priority_order", 1}};
    Json server = {{"id", 7},
                   {"server_name", "Outside 1"},
                   {"country", "Singapore"},
                   {"status", "ACTIVE"},
                   {"health_status", "healthy"},
                   {"ports", {443}}};
    server["endpoints"] = Json::array({endpoint});
    Json catalogue = {{"success", true}};
    catalogue["servers"] = Json::array({server});
    backend.on("GET", QStringLiteral("/app/servers"), FakeResponse::json(catalogue));
    backend.on("GET", QStringLiteral("/generate_204"), FakeResponse::text({}, 204));
    backend.on("POST", QStringLiteral("/sessions/start"), FakeResponse::json({{"success", true}, {"session_id", 41}}));
    for (const char* path : {"/sessions/usage", "/sessions/end", "/user/presence", "/user/device-sync", "/user/logout"})
        backend.on("POST", QString::fromLatin1(path), FakeResponse::json({{"success", true}}));
}

// The controller over real parts: the engine on the sing-box stand-in (a TUN adapter and the toy
// tunnel), the real nft, the backend clients against the fake backend on the private loopback.
struct Rig : ServiceFixture {
    LinuxSingboxPlatform platform{SingboxPlatformOptions{standinDir() + QStringLiteral("/sing-box"), dir.path(),
                                                         dir.filePath(QStringLiteral("program")),
                                                         dir.filePath(QStringLiteral("work"))}};
    VpnEngineService engine{logger, clock, api, platform, QStringList{backend.baseUrl() + QStringLiteral("/generate_204")}};
    LinuxTrafficStatsService traffic;
    PlanService plans{api, clock, logger, auth, ads};
    ServerRepository servers{api, clock, logger};
    SessionService sessions{api, auth, clock, logger};
    FakeConnectivityMonitor connectivity;
    QtTcpConnector connector;
    ServerLatencyService latency{connector, clock, logger};
    NftFirewallBlock firewall{clock};
    SystemHostResolver resolver;
    KillSwitch killSwitch{firewall, resolver, preferences, logger, {QUrl(backend.baseUrl())}};
    VpnController controller{clock,    logger, preferences, auth,         plans,   servers,
                             sessions, engine, traffic,     connectivity, latency, killSwitch};

    Rig() {
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        serveTheService(backend);
    }

    // Connects through the stand-in; then routes the site and the resolver into the tunnel, as
    // sing-box's automatic routes would.
    bool connect() {
        std::shared_ptr<Pending<void>> connecting;
        {
            ScopedEnv tun("MORVANE_SINGBOX_TUN", "1");
            ScopedEnv relay("MORVANE_SINGBOX_TUN_RELAY", "1");
            connecting = start(controller.connect());
            if (!QTest::qWaitFor([&] { return connecting->done || logged("INFO[0000] sing-box started (0.001s)"); },
                                 10000) ||
                connecting->done)
                return false;
        }
        clock.advance(VpnEngineService::kStartWait);
        if (!QTest::qWaitFor(
                [&] { return clock.pendingTimers() == 1 && clock.nextDelay() == VpnController::kSettleWait; }, 10000))
            return false;
        clock.advance(VpnController::kSettleWait);
        if (!connecting->wait() || !controller.isConnected())
            return false;
        for (const char* command : {"addr add 172.19.0.1/30 dev morvane0", "route add 203.0.113.10/32 dev morvane0",
                                    "route add 203.0.113.53/32 dev morvane0"})
            if (ip(QString::fromLatin1(command)).startsWith(QLatin1String("FAILED")))
                return false;
        return true;
    }
    // sing-box dies (a crash, a kill): the controller notices, the adapter and its routes go.
    bool killSingBox() {
        const QList<qint64> pids = LinuxSingboxPlatform::processesRunning(platform.configPath());
        if (pids.size() != 1)
            return false;
        ::kill(pid_t(pids.first()), SIGKILL);
        return QTest::qWaitFor([&] { return !controller.isConnected() && !QFile::exists("/sys/class/net/morvane0"); },
                               10000);
    }
    bool disconnect() {
        auto disconnecting = start(controller.disconnect());
        return disconnecting->wait(20000);
    }

    bool logged(const QString& text) const {
        for (const QString& line : logger.captured())
            if (line.contains(text))
                return true;
        return false;
    }
};

bool clientTableLeft() {
    return nft(QStringLiteral("list tables")).contains(QLatin1String("morvane_vpn"));
}

// The packets that the client's table has dropped so far (each chain's closing "counter drop").
qint64 dropped() {
    static const QRegularExpression counter(QStringLiteral("counter packets (\\d+) bytes \\d+ drop"));
    qint64 packets = 0;
    for (const QRegularExpressionMatch& match : counter.globalMatch(nft(QStringLiteral("list table inet morvane_vpn"))))
        packets += match.captured(1).toLongLong();
    return packets;
}

// The attempt failed because the client's table dropped it (its count rose): sendto refused with
// EPERM, or a TCP handshake whose first packet never left. Empty when so, else what happened.
QString blockedBy(const std::function<Probe()>& attempt) {
    const qint64 before = dropped();
    const Probe probe = attempt();
    const qint64 after = dropped();
    if (probe.error != 0 && after > before)
        return {};
    return probe.describe() + QStringLiteral(", dropped %1 -> %2").arg(before).arg(after);
}
#define QVERIFY_BLOCKED(attempt)                                                                           \
    do {                                                                                                   \
        const QString why = blockedBy([&] { return attempt; });                                            \
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral(#attempt " was not blocked: ") + why));          \
    } while (false)

// The client program, run in the client namespace against the fake backend.
struct ClientRun {
    QProcess process;
    QString out;
    QString err;

    ClientRun(const QString& config, const QString& dataDir, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // the tunnel's folder in the data folder
        environment.remove(QString::fromLatin1(kRoleVariable));
        environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN_RELAY"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--data-dir"), dataDir} + arguments);
    }
    ~ClientRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void read() {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
    QString all() {
        read();
        return QStringLiteral("stdout:\n") + out + QStringLiteral("stderr:\n") + err;
    }
    bool waitForOutput(const QString& text) {
        return QTest::qWaitFor(
            [&] {
                read();
                return out.contains(text) || process.state() == QProcess::NotRunning;
            },
            30000) &&
               out.contains(text);
    }
    bool waitForExit() {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
        read();
        return ended && process.exitStatus() == QProcess::NormalExit;
    }
};

#endif

} // namespace

class KillSwitchEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void blockHoldsWhileTheTunnelIsDownAndGoesWithTheDisconnect() { inClientNamespace(&KillSwitchEndToEndTest::blocked); }
    void withTheSwitchOffTheInternetAnswersAfterTheDrop() { inClientNamespace(&KillSwitchEndToEndTest::unblocked); }
    void aKilledClientLeavesTheBlockUntilUnblock() { inClientNamespace(&KillSwitchEndToEndTest::killedClient); }
    void aConnectEndedBySignalLiftsTheBlock() { inClientNamespace(&KillSwitchEndToEndTest::signalledClient); }
    // The same two through the privileged service, which holds sing-box and the block.
    void throughTheServiceAKilledClientLeavesTheBlockUntilUnblock() {
        inClientNamespace(&KillSwitchEndToEndTest::killedClientThroughTheService);
    }
    void throughTheServiceAConnectEndedBySignalLiftsTheBlock() {
        inClientNamespace(&KillSwitchEndToEndTest::signalledClientThroughTheService);
    }

private:
    void inClientNamespace(void (KillSwitchEndToEndTest::*body)()) {
#ifndef Q_OS_LINUX
        Q_UNUSED(body)
        QSKIP("the block of this test is made with Linux's nftables");
#else
        if (role() != "client") {
            if (::geteuid() != 0)
                QSKIP("needs root to make network namespaces, adapters and firewall rules");
            if (!QFile::exists(QStringLiteral("/dev/net/tun")))
                QSKIP("needs /dev/net/tun for the TUN adapters");
            if (nft(QStringLiteral("--version")).startsWith(QLatin1String("FAILED")))
                QSKIP("needs nftables (the nft program)");
            runInChild(QTest::currentTestFunction());
            return;
        }
        QVERIFY2(QFileInfo(standinDir() + QStringLiteral("/sing-box")).isExecutable(), qPrintable(standinDir()));
        QVERIFY2(!QFile::exists(QStringLiteral("/sys/class/net/ks-in")), "not a private network");
        Network network;
        QVERIFY2(network.problem.isEmpty(), qPrintable(network.problem));
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello); // the outside answers before anything
        (this->*body)();
#endif
    }

#ifdef Q_OS_LINUX
    // Runs this test function again in a child that makes its own namespaces first.
    void runInChild(const char* function) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("client"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kCannotIsolate)
            QSKIP(qPrintable(QStringLiteral("cannot make private network namespaces: ") + output.trimmed()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(" 0 failed, 0 skipped")), qPrintable(output));
    }

    void blocked() {
        Rig rig;
        rig.preferences.setBool(KillSwitch::kEnabledKey, true);
        rig.controller.setAlwaysAutoReconnectEnabled(false);
        QVERIFY2(rig.connect(), qPrintable(rig.logger.captured().join(u'\n')));
        QVERIFY(clientTableLeft());

        // Up: the site answers through the tunnel, and not directly.
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
        QVERIFY_BLOCKED(fetch(kSite, kSitePort, "ks-in", 1500));
        QVERIFY_BLOCKED(fetch(kSite6, kSitePort, nullptr, 1500));

        // sing-box dies: the route to the site is the direct one now, and the block refuses it.
        QVERIFY(rig.killSingBox());
        QVERIFY(rig.controller.internetBlocked());
        QVERIFY(ip(QStringLiteral("route get ") + kSite).contains(QLatin1String("dev ks-in")));
        QVERIFY_BLOCKED(fetch(kSite, kSitePort, nullptr, 1500));
        const Probe dns = askResolver();
        QVERIFY2(dns.error == EPERM, qPrintable(dns.describe())); // sendto refused outright
        QVERIFY_BLOCKED(fetch(kSite6, kSitePort, nullptr, 1500));
        // What stays reachable: the router (a local network), and the endpoint's port (nothing
        // listens for TCP there: refused by the outside, not by the block); not the endpoint's
        // host on another port.
        QCOMPARE(fetch(kRouter, kSitePort).answer, kHello);
        QCOMPARE(fetch(kEndpoint, 443).error, ECONNREFUSED);
        QVERIFY_BLOCKED(fetch(kEndpoint, kSitePort, nullptr, 1500));

        // The user disconnects: the site answers directly again, and no table of the client's is left.
        QVERIFY(rig.disconnect());
        QVERIFY(!rig.controller.internetBlocked());
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
        QCOMPARE(fetch(kSite6, kSitePort).answer, kHello);
        QCOMPARE(askResolver().error, 0);
        QVERIFY(!clientTableLeft());
    }

    void unblocked() {
        Rig rig;
        rig.controller.setAlwaysAutoReconnectEnabled(false);
        QVERIFY2(rig.connect(), qPrintable(rig.logger.captured().join(u'\n')));
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
        QVERIFY(rig.killSingBox());
        QVERIFY(!rig.controller.internetBlocked());
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
        QCOMPARE(askResolver().error, 0);
        QVERIFY(!clientTableLeft());
        QVERIFY(rig.disconnect());
    }

    // The client program's folders: its configuration (the fake backend, the sing-box stand-in)
    // and a data folder whose preferences have the switch on and auto-reconnect off. Through the
    // service, the privileged service of this build runs in this namespace too, and the client asks
    // it for sing-box and the block.
    struct ClientFolders {
        FakeBackend backend;
        QTemporaryDir dir;
        QString config = dir.filePath(QStringLiteral("client.ini"));
        QString data = dir.filePath(QStringLiteral("data"));
        QString socket = dir.filePath(QStringLiteral("run/service.sock"));
        std::unique_ptr<QProcess> service;

        ~ClientFolders() {
            if (service && service->state() != QProcess::NotRunning) {
                service->terminate();
                service->waitForFinished(10000);
            }
        }

        bool make(bool throughTheService = false) {
            serveTheService(backend);
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly) || !QDir().mkpath(data))
                return false;
            const QByteArray singbox = (standinDir() + "/sing-box").toUtf8();
            file.write(
                ("[backend]\nbase_url=" + backend.baseUrl() + "\n[health]\nprobe_urls=" + backend.baseUrl() +
                 "/generate_204\n[engine]\nsingbox_path=")
                    .toUtf8() +
                singbox + "\n[service]\nname=" + (throughTheService ? socket.toUtf8() : QByteArray()) + '\n');
            file.close();
            IniPreferences preferences(data + QStringLiteral("/preferences.ini"));
            preferences.setBool(KillSwitch::kEnabledKey, true);
            preferences.setBool(VpnController::Keys::alwaysAutoReconnectEnabled, false);
            if (!throughTheService)
                return true;
            QFile settings(dir.filePath(QStringLiteral("service.ini")));
            if (!settings.open(QIODevice::WriteOnly))
                return false;
            settings.write("[engine]\nsingbox_path=" + singbox + '\n');
            settings.close();
            service = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QString::fromLatin1(kRoleVariable));
            environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN"), QStringLiteral("1"));
            environment.insert(QStringLiteral("MORVANE_SINGBOX_TUN_RELAY"), QStringLiteral("1"));
            service->setProcessEnvironment(environment);
            service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            service->start(
                qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") + QStringLiteral("/src/morvane-vpn-service"),
                {QStringLiteral("--name"), socket, QStringLiteral("--config"), settings.fileName()});
            return service->waitForStarted() && QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000);
        }
        QString singboxConfig() const {
            return service ? dir.filePath(QStringLiteral("run/tunnel/sing-box-config.json"))
                           : data + QStringLiteral("/morvanevpn/sing-box-config.json");
        }
        // `connect` is up, then its sing-box is killed: it says the block holds.
        bool connectAndLoseTheTunnel(ClientRun& connect) {
            if (!connect.waitForOutput(QStringLiteral("Connected via")))
                return false;
            const QList<qint64> singbox = LinuxSingboxPlatform::processesRunning(singboxConfig());
            if (singbox.size() != 1)
                return false;
            ::kill(pid_t(singbox.first()), SIGKILL);
            return connect.waitForOutput(KillSwitch::blockedText());
        }
    };

    // The client program with the switch on: sing-box dies, then the client is killed. The block
    // holds with nobody left to lift it, until the next client finds it.
    void killedClient() {
        killedClientOf(false);
    }
    void killedClientThroughTheService() {
        killedClientOf(true);
    }
    void killedClientOf(bool throughTheService) {
        ClientFolders folders;
        QVERIFY(folders.make(throughTheService));
        const QString& config = folders.config;
        const QString& data = folders.data;

        ClientRun connect(config, data, {QStringLiteral("connect")});
        QVERIFY2(folders.connectAndLoseTheTunnel(connect), qPrintable(connect.all()));
        QVERIFY_BLOCKED(fetch(kSite, kSitePort, nullptr, 1500));

        ::kill(pid_t(connect.process.processId()), SIGKILL);
        QVERIFY(connect.waitForExit() || connect.process.state() == QProcess::NotRunning);
        QVERIFY(clientTableLeft());
        QVERIFY_BLOCKED(fetch(kSite, kSitePort, nullptr, 1500)); // the block holds
        QCOMPARE(askResolver().error, EPERM);

        ClientRun status(config, data, {QStringLiteral("status")});
        QVERIFY2(status.waitForExit() && status.process.exitCode() == 0, qPrintable(status.all()));
        QVERIFY2(status.out.contains(QStringLiteral(
                     "Internet: blocked outside the VPN by Morvane VPN (lift it with 'morvane-vpn unblock')")),
                 qPrintable(status.all()));

        ClientRun unblock(config, data, {QStringLiteral("unblock")});
        QVERIFY2(unblock.waitForExit() && unblock.process.exitCode() == 0, qPrintable(unblock.all()));
        QVERIFY2(unblock.out.contains(QStringLiteral("The block is lifted")), qPrintable(unblock.all()));
        QVERIFY(!clientTableLeft());
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
    }

    // `connect` ended by a signal while the block holds: its clean-up lifts the block.
    void signalledClient() {
        signalledClientOf(false);
    }
    void signalledClientThroughTheService() {
        signalledClientOf(true);
    }
    void signalledClientOf(bool throughTheService) {
        ClientFolders folders;
        QVERIFY(folders.make(throughTheService));
        ClientRun connect(folders.config, folders.data, {QStringLiteral("connect")});
        QVERIFY2(folders.connectAndLoseTheTunnel(connect), qPrintable(connect.all()));
        QVERIFY(clientTableLeft());
        ::kill(pid_t(connect.process.processId()), SIGTERM);
        QVERIFY2(connect.waitForExit(), qPrintable(connect.all()));
        QVERIFY2(!clientTableLeft(), qPrintable(connect.all()));
        QCOMPARE(fetch(kSite, kSitePort).answer, kHello);
    }
#endif
};

int main(int argc, char* argv[]) {
#ifdef Q_OS_LINUX
    // Namespaces are made before Qt starts any thread: a mount namespace needs a single thread.
    if (role() == "outside")
        return outsideMain(argc, argv);
    if (role() == "client") {
        const QString problem = enterClientNamespaces();
        if (!problem.isEmpty()) {
            std::fprintf(stdout, "%s\n", qPrintable(problem));
            return kCannotIsolate;
        }
    }
#endif
    QCoreApplication app(argc, argv);
    KillSwitchEndToEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kill_switch_e2e.moc"
