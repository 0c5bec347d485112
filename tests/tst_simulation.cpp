// A fault-injection simulation of the connection controller in virtual time.
//
// From a seed it draws random steps: the user's actions (connect, disconnect, change server, smart
// connect, sign in and out, the auto-reconnect and block switches), backend faults on any endpoint (5xx, a
// time-out, a malformed body, 401), engine faults (a start that fails, a tunnel that exits), network
// loss and return, slow traffic readings and the passing of time. The real controller, backend
// clients and identity service run against an in-process backend that holds every request and
// answers them one at a time, in an order drawn from the run's random source, so a run replays exactly. After
// every step it checks what must always hold (Simulation::checkInvariants, and the backend's books).
//
//   tst_simulation                               the suite's seeds
//   tst_simulation --seed N --steps M            one run, e.g. to replay a failure
//   tst_simulation --seed N --steps M --trace    ... printing every step and the controller's log
#include "support/controller_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace morvane;
using namespace morvane::test;

namespace {

// Set from the command line before QTest sees it.
std::optional<quint64> g_seed;
std::optional<int> g_steps;
bool g_trace = false;

constexpr qint64 kStartMs = 1767225600000; // the fake clock's start

// The clock the HTTP client uses: the simulation's virtual clock, counting the time-outs that fire,
// so a request still on its way can be told from one that waits for its time-out.
class CountingClock final : public Clock {
public:
    explicit CountingClock(FakeClock& inner) : m_inner(inner) {}
    qint64 nowMs() const override { return m_inner.nowMs(); }
    std::unique_ptr<ClockTimer> singleShot(milliseconds delay, std::function<void()> callback) override {
        return m_inner.singleShot(delay, [this, callback = std::move(callback)] {
            ++fired;
            callback();
        });
    }
    std::unique_ptr<ClockTimer> periodic(milliseconds period, std::function<void()> callback) override {
        return m_inner.periodic(period, std::move(callback));
    }
    int fired = 0;

private:
    FakeClock& m_inner;
};

// What the tunnel carries: counters that grow while the engine runs and the network is there.
struct ByteCounter {
    qint64 rx = 5'000'000;
    qint64 tx = 1'000'000;
    qint64 rxPerSecond = 0;
    qint64 txPerSecond = 0;
    // The counters as the client last read them: what it can have reported at most.
    qint64 readRx = rx;
    qint64 readTx = tx;
};

// The engine as the real one behaves: a start first stops whatever runs, waits, and fails when a
// stop or a newer start came meanwhile; so at most one tunnel ever runs.
class SimEngine final : public QObject, public VpnEngine {
    Q_OBJECT
public:
    explicit SimEngine(Clock& clock) : m_clock(clock) {}

    void initialize() override {}
    QCoro::Task<bool> connect(Json, QString, int, QString) override {
        QPointer<SimEngine> self(this);
        running = false;
        const quint64 generation = ++m_generation;
        lastError.clear();
        if (++startsUnderWay > 1)
            overlappingStarts = true;
        co_await m_clock.sleep(startDelay);
        if (!self)
            co_return false;
        --startsUnderWay;
        if (generation != m_generation) {
            lastError = QStringLiteral("sing-box exited immediately (stopped while starting).");
            co_return false;
        }
        if (failNextStarts > 0) {
            --failNextStarts;
            lastError = QStringLiteral("sing-box exited immediately. Run the app as Administrator.");
            co_return false;
        }
        running = true;
        co_return true;
    }
    QCoro::Task<> disconnect() override {
        ++m_generation;
        running = false;
        co_return;
    }
    bool isRunning() const override { return running; }
    QString engineLastError() const override { return lastError; }
    void setUnexpectedExitHandler(std::function<void(int)> handler) override { m_exit = std::move(handler); }
    void exitByItself() {
        running = false;
        if (m_exit)
            m_exit(1);
    }

    bool running = false;
    // Starts that have not ended; a second one beside the first would be a second sing-box.
    int startsUnderWay = 0;
    bool overlappingStarts = false;
    int failNextStarts = 0;
    milliseconds startDelay{3000};
    QString lastError;

private:
    Clock& m_clock;
    quint64 m_generation = 0;
    std::function<void(int)> m_exit;
};

class SimTraffic final : public TrafficStatsService {
public:
    SimTraffic(Clock& clock, ByteCounter& counter) : m_clock(clock), m_counter(counter) {}
    QCoro::Task<std::optional<TrafficStatsSnapshot>> getSnapshot() override {
        if (delay.count() > 0)
            co_await m_clock.sleep(delay); // the counters are read when the reader answers
        m_counter.readRx = m_counter.rx;
        m_counter.readTx = m_counter.tx;
        co_return TrafficStatsSnapshot{m_counter.rx, m_counter.tx, -1, -1};
    }
    milliseconds delay{0};

private:
    Clock& m_clock;
    ByteCounter& m_counter;
};

enum class Fault { ServerError, Timeout, Malformed, Unauthorized };

QString faultName(Fault f) {
    switch (f) {
    case Fault::ServerError:
        return QStringLiteral("5xx");
    case Fault::Timeout:
        return QStringLiteral("time-out");
    case Fault::Malformed:
        return QStringLiteral("malformed body");
    case Fault::Unauthorized:
        return QStringLiteral("401");
    }
    return {};
}

const QStringList kEndpoints = {"/user/plan-status",  "/app/servers",  "/sessions/start",
                                "/sessions/usage",    "/sessions/end", "/users/login",
                                "/users/guest-login", "/user/logout",  "/user/device-sync"};

// The backend: holds every request until the simulation answers it, answers as the service would
// (or with the fault scheduled for its endpoint), and keeps the books of every session, noting each
// broken rule as a violation.
class SimBackend final : public LoopbackHttpServer {
    Q_OBJECT
public:
    struct Held {
        HttpRequest request;
        QHttpServerResponder responder;
    };
    struct Session {
        qint64 acceptedTotal = 0;
        bool endRequested = false;
        bool lastUsageFaulted = false;
    };

    explicit SimBackend(const ByteCounter& counter) : m_counter(counter) { listenOnLoopback(); }

    std::vector<std::unique_ptr<Held>> held;
    // Requests that get no answer: each holds its connection until the client gives up on it.
    std::list<std::pair<QHttpServerResponder, QPointer<QTcpSocket>>> silent;
    std::map<QString, std::deque<Fault>> faults;
    bool offline = false;
    Json planStatus;
    Json catalogue;
    std::map<qint64, Session> sessions;
    qint64 nextSessionId = 101;
    QStringList violations;
    // Per session, what the controller's log says: its usage baseline, and whether it was given up.
    std::map<qint64, std::pair<qint64, qint64>> baselines;
    std::set<qint64> forgotten;
    int endChecks = 0;

    // Answers the held request at `index`.
    void release(size_t index) {
        const std::unique_ptr<Held> h = std::move(held[index]);
        held.erase(held.begin() + qsizetype(index));
        const QString path = h->request.path;
        auto& queue = faults[path];
        if (offline || !queue.empty()) {
            const Fault fault = offline ? Fault::Timeout : queue.front();
            if (!offline)
                queue.pop_front();
            if (path == "/sessions/usage")
                sessionOf(h->request).lastUsageFaulted = true;
            switch (fault) {
            case Fault::Timeout:
                goSilent(std::move(h->responder));
                return;
            case Fault::ServerError:
                reply(std::move(h->responder),
                      HttpAnswer::json({{"success", false}, {"message", "Service unavailable"}}, 503));
                return;
            case Fault::Malformed:
                reply(std::move(h->responder), HttpAnswer{200, "{\"success\": tru", "application/json", {}});
                return;
            case Fault::Unauthorized:
                reply(std::move(h->responder),
                      HttpAnswer::json({{"success", false}, {"message", "Unauthenticated."}}, 401));
                return;
            }
        }
        reply(std::move(h->responder), HttpAnswer::json(answerFor(h->request)));
    }

protected:
    void answer(const HttpRequest& request, QHttpServerResponder&& responder) override {
        // What the client sends is judged as it arrives (the counters as they are now), whatever the
        // answer will be and however long it is held.
        const QString& path = request.path;
        if (path == "/sessions/usage" && sessionOf(request).endRequested)
            violations.append(
                QStringLiteral("usage report for session %1 after its end").arg(sessionIdOf(request)));
        if (path == "/sessions/end" && !sessionOf(request).endRequested)
            firstEnd(request);
        held.push_back(std::make_unique<Held>(Held{request, std::move(responder)}));
    }

private:
    void goSilent(QHttpServerResponder&& responder) {
        QPointer<QTcpSocket> socket(responder.socket());
        silent.emplace_back(std::move(responder), socket);
    }

    static qint64 sessionIdOf(const HttpRequest& request) {
        return request.json().value("session_id", qint64(-1));
    }

public:
    // Silent requests whose connection the client still holds open (it closes it at its time-out).
    // The socket is polled: the client closes it at once when it gives up, so the end is already
    // in the system's hands, whether or not the event loop has come to it yet.
    int silentOpen() const {
        return int(std::count_if(silent.begin(), silent.end(), [](const auto& entry) {
            if (entry.second && entry.second->state() == QAbstractSocket::ConnectedState)
                entry.second->waitForReadyRead(0);
            return entry.second && entry.second->state() == QAbstractSocket::ConnectedState;
        }));
    }

private:
    Session& sessionOf(const HttpRequest& request) {
        const qint64 id = sessionIdOf(request);
        if (!sessions.count(id))
            violations.append(
                QStringLiteral("a request for session %1, which the backend never opened").arg(id));
        return sessions[id];
    }

    Json answerFor(const HttpRequest& request) {
        const QString& path = request.path;
        if (path == "/user/plan-status")
            return {{"success", true}, {"plan_status", planStatus}};
        if (path == "/app/servers")
            return catalogue;
        if (path == "/sessions/start") {
            const qint64 id = nextSessionId++;
            sessions[id];
            return {{"success", true}, {"session_id", id}};
        }
        if (path == "/sessions/usage")
            return usage(request);
        if (path == "/users/login")
            return ServiceFixture::userAnswer();
        if (path == "/users/guest-login")
            return ServiceFixture::guestAnswer();
        return {{"success", true}};
    }

    // Each accepted report carries the session's whole total and the part not accepted before.
    Json usage(const HttpRequest& request) {
        const Json body = request.json();
        const qint64 id = sessionIdOf(request);
        Session& s = sessionOf(request);
        s.lastUsageFaulted = false;
        const qint64 total = body.value("total_bytes", qint64(-1));
        const qint64 delta = body.value("delta_bytes", qint64(-1));
        if (delta != total - s.acceptedTotal || total < s.acceptedTotal)
            violations.append(
                QStringLiteral("usage report for session %1 counts bytes twice or invents them: "
                               "total %2 delta %3, %4 accepted before")
                    .arg(id)
                    .arg(total)
                    .arg(delta)
                    .arg(s.acceptedTotal));
        s.acceptedTotal = std::max(s.acceptedTotal, total);
        return {{"success", true}};
    }

    // The client's first end of a session, answered or not: nothing of the session may still be on
    // its way, and every byte the client can have read since the session's baseline has been reported, unless
    // its last report failed or the session was given up (both are logged).
    void firstEnd(const HttpRequest& request) {
        const qint64 id = sessionIdOf(request);
        Session& s = sessionOf(request);
        s.endRequested = true;
        for (const auto& h : held)
            if (h->request.path == "/sessions/usage" && sessionIdOf(h->request) == id)
                violations.append(
                    QStringLiteral("usage report for session %1 sent alongside its end").arg(id));
        const auto baseline = baselines.find(id);
        if (baseline == baselines.end() || s.lastUsageFaulted || forgotten.count(id))
            return;
        ++endChecks;
        // Traffic after the client's last reading cannot be in its last report: an end that waits
        // for a free connection to the host arrives later than it was sent.
        const qint64 counted =
            (m_counter.readRx - baseline->second.first) + (m_counter.readTx - baseline->second.second);
        if (s.acceptedTotal != counted)
            violations.append(
                QStringLiteral("session %1 ends with %2 bytes reported, but %3 were counted since "
                               "its baseline")
                    .arg(id)
                    .arg(s.acceptedTotal)
                    .arg(counted));
    }

    const ByteCounter& m_counter;
};

struct Step {
    enum Kind {
        Connect,
        Disconnect,
        ChangeServer,
        ChangeServerAndReconnect,
        SmartConnect,
        SignIn,
        SignOut,
        ToggleAutoReconnect,
        ToggleBlockSwitch,
        BackendFault,
        EngineFailsToStart,
        EngineExits,
        NetworkLoss,
        NetworkReturn,
        TrafficRate,
        SlowTrafficReader,
        Time,
    };
    Kind kind = Time;
    int a = 0;
    int b = 0;
    qint64 n = 0;
};

// One run: a world built from a seed, driven step by step.
class Simulation {
public:
    explicit Simulation(quint64 seed) : m_rng(seed) {
        QObject::connect(&logger, &Logger::lineLogged, &logger, [this](const QString& line) { onLog(line); });
        Json plan = ControllerFixture::plan(QStringLiteral("pro"));
        plan["session_limit_minutes"] = draw(3) == 0 ? 2 : 60;
        if (draw(3) == 0)
            plan["data_remaining_mb"] = 1;
        backend.planStatus = plan;
        const Json list =
            Json::array({ControllerFixture::server(7, QStringLiteral("SG 1"), QStringLiteral("Singapore")),
                         ControllerFixture::server(8, QStringLiteral("SG 2"), QStringLiteral("Singapore"),
                                                   {{"priority_order", 2}}),
                         ControllerFixture::server(9, QStringLiteral("JP 1"), QStringLiteral("Japan"))});
        backend.catalogue = {{"success", true}, {"servers", list}};
        firewall.delay = milliseconds(pick<qint64>({0, 0, 200, 3000})); // the firewall's changes take time
        engine.startDelay = milliseconds(std::vector<int>{0, 500, 3000}[size_t(draw(3))]);
        m_lastProducedMs = clock.nowMs();
        // A session is asked for only while its tunnel runs. Judged when the client asks, not when
        // the request arrives: the client may hold it while all of the host's connections are taken
        // (by requests the backend leaves unanswered), and a disconnect may come meanwhile; the
        // session then opened is ended at once (the wind-down's check).
        api.setSendObserver([this](const ApiRequest& request) {
            if (request.path == QLatin1String("/sessions/start") && !engine.running)
                backend.violations.append(QStringLiteral("a session asked for while the tunnel does not run"));
        });
    }

    // Whatever still waits (a request without an answer, a timer) is let run out before the world
    // goes, so nothing resumes into a service already destroyed.
    ~Simulation() {
        controller.dispose();
        backend.faults.clear();
        backend.offline = false;
        advance(120s);
    }

    // Signs in as a guest and starts the controller. False when the world got stuck.
    bool begin() {
        start(auth.guestLogin());
        if (!settle())
            return false;
        start(controller.init());
        return settle();
    }

    // Draws and runs one step, then checks everything: the violation, or "" when all holds.
    QString step(int index) {
        const Step s = drawStep();
        const QString text = describe(s);
        m_history.append(QString::number(index + 1) + QStringLiteral(": ") + text);
        if (g_trace)
            std::fprintf(stderr, "STEP %d at %lld ms: %s\n", index + 1, qint64(clock.nowMs() - kStartMs),
                         qPrintable(text));
        perform(s);
        if (m_stuck)
            return QStringLiteral("the world did not settle (a request neither answered nor waiting for its "
                                  "time-out)");
        return checkInvariants();
    }

    // The user disconnects and everything is given time to end; then every session must be closed.
    QString windDown() {
        backend.faults.clear();
        engine.failNextStarts = 0;
        setNetwork(true);
        traffic.delay = 0ms;
        if (g_trace)
            std::fprintf(stderr, "WIND-DOWN at %lld ms: disconnect, 200 s pass\n",
                         qint64(clock.nowMs() - kStartMs));
        start(controller.disconnect());
        settle();
        advance(200s);
        if (m_stuck)
            return QStringLiteral("the world did not settle during the wind-down");
        if (QString v = checkInvariants(); !v.isEmpty())
            return v;
        if (controller.isConnected() || controller.isConnecting())
            return QStringLiteral("still %1 200 s after the user's disconnect")
                .arg(controller.isConnected() ? QStringLiteral("connected") : QStringLiteral("connecting"));
        if (engine.running)
            return QStringLiteral("the tunnel still runs 200 s after the user's disconnect");
        if (firewall.inPlace || controller.internetBlocked())
            return QStringLiteral("the block still holds 200 s after the user's disconnect");
        for (const auto& [id, session] : backend.sessions)
            if (!session.endRequested && !backend.forgotten.count(id))
                return QStringLiteral("session %1 was neither ended nor logged as forgotten").arg(id);
        return {};
    }

    const QStringList& history() const { return m_history; }
    int endChecks() const { return backend.endChecks; }

private:
    int draw(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    template<typename T> T pick(const std::vector<T>& values) {
        return values[size_t(draw(int(values.size())))];
    }

    Step drawStep() {
        // Time passes most often; then user actions; faults now and then.
        static const std::vector<std::pair<Step::Kind, int>> weights = {
            {Step::Connect, 8},           {Step::Disconnect, 4},
            {Step::ChangeServer, 1},      {Step::ChangeServerAndReconnect, 2},
            {Step::SmartConnect, 2},      {Step::SignIn, 2},
            {Step::SignOut, 2},           {Step::ToggleAutoReconnect, 1},
            {Step::ToggleBlockSwitch, 1},
            {Step::BackendFault, 6},      {Step::EngineFailsToStart, 1},
            {Step::EngineExits, 1},       {Step::NetworkLoss, 1},
            {Step::NetworkReturn, 2},     {Step::TrafficRate, 3},
            {Step::SlowTrafficReader, 2}, {Step::Time, 30},
        };
        int sum = 0;
        for (const auto& w : weights)
            sum += w.second;
        int chosen = draw(sum);
        Step s;
        for (const auto& w : weights) {
            if (chosen < w.second) {
                s.kind = w.first;
                break;
            }
            chosen -= w.second;
        }
        switch (s.kind) {
        case Step::ChangeServer:
        case Step::ChangeServerAndReconnect:
            s.a = draw(3);
            break;
        case Step::BackendFault:
            s.a = draw(int(kEndpoints.size()));
            s.b = draw(4);
            s.n = pick<qint64>({1, 1, 1, 2, 3}); // requests in a row
            break;
        case Step::TrafficRate:
            s.a = pick<int>({0, 1000, 20000});
            s.b = pick<int>({0, 300, 5000});
            break;
        case Step::SlowTrafficReader:
            s.n = pick<qint64>({0, 0, 300, 2500, 6000});
            break;
        case Step::Time:
            s.n = pick<qint64>({100, 500, 1000, 1000, 3000, 5000, 15000, 31000, 60000, 200000});
            break;
        default:
            break;
        }
        return s;
    }

    static QString describe(const Step& s) {
        switch (s.kind) {
        case Step::Connect:
            return QStringLiteral("connect");
        case Step::Disconnect:
            return QStringLiteral("disconnect");
        case Step::ChangeServer:
            return QStringLiteral("change server to #%1").arg(s.a);
        case Step::ChangeServerAndReconnect:
            return QStringLiteral("change server to #%1 and reconnect").arg(s.a);
        case Step::SmartConnect:
            return QStringLiteral("smart connect");
        case Step::SignIn:
            return QStringLiteral("sign in");
        case Step::SignOut:
            return QStringLiteral("sign out");
        case Step::ToggleAutoReconnect:
            return QStringLiteral("toggle auto-reconnect");
        case Step::ToggleBlockSwitch:
            return QStringLiteral("toggle the block switch");
        case Step::BackendFault:
            return QStringLiteral("backend: the next %1 request(s) to %2 get %3")
                .arg(QString::number(s.n), kEndpoints[s.a], faultName(Fault(s.b)));
        case Step::EngineFailsToStart:
            return QStringLiteral("engine: the next start fails");
        case Step::EngineExits:
            return QStringLiteral("engine: the tunnel exits by itself");
        case Step::NetworkLoss:
            return QStringLiteral("network lost");
        case Step::NetworkReturn:
            return QStringLiteral("network back");
        case Step::TrafficRate:
            return QStringLiteral("traffic: %1 B/s down, %2 B/s up").arg(s.a).arg(s.b);
        case Step::SlowTrafficReader:
            return QStringLiteral("a traffic reading takes %1 ms").arg(s.n);
        case Step::Time:
            return QStringLiteral("%1 ms pass").arg(s.n);
        }
        return {};
    }

    VpnServer serverAt(int index) const {
        return VpnServer::fromJson(backend.catalogue["servers"][size_t(index)]);
    }

    void perform(const Step& s) {
        switch (s.kind) {
        case Step::Connect:
            start(controller.connect());
            break;
        case Step::Disconnect:
            start(controller.disconnect());
            break;
        case Step::ChangeServer:
            controller.changeServer(serverAt(s.a));
            break;
        case Step::ChangeServerAndReconnect:
            start(controller.changeServerAndReconnect(serverAt(s.a)));
            break;
        case Step::SmartConnect:
            start(controller.smartConnect());
            break;
        case Step::SignIn:
            start(auth.login(QStringLiteral("mya@example.com"), QStringLiteral("secret-password")));
            break;
        case Step::SignOut:
            start(auth.logoutToGuest());
            break;
        case Step::ToggleAutoReconnect:
            controller.setAlwaysAutoReconnectEnabled(!controller.alwaysAutoReconnectEnabled());
            break;
        case Step::ToggleBlockSwitch:
            start(controller.setBlockInternetOnDrop(!controller.blockInternetOnDrop()));
            break;
        case Step::BackendFault:
            for (qint64 i = 0; i < s.n; ++i)
                backend.faults[kEndpoints[s.a]].push_back(Fault(s.b));
            break;
        case Step::EngineFailsToStart:
            ++engine.failNextStarts;
            break;
        case Step::EngineExits:
            if (engine.running) {
                produce();
                engine.exitByItself();
            }
            break;
        case Step::NetworkLoss:
            setNetwork(false);
            break;
        case Step::NetworkReturn:
            setNetwork(true);
            break;
        case Step::TrafficRate:
            produce();
            counter.rxPerSecond = s.a;
            counter.txPerSecond = s.b;
            break;
        case Step::SlowTrafficReader:
            traffic.delay = milliseconds(s.n);
            break;
        case Step::Time:
            advance(milliseconds(s.n));
            return;
        }
        settle();
    }

    // While the network is gone, requests get no answer until their time-outs.
    void setNetwork(bool up) {
        produce();
        backend.offline = !up;
        if (up)
            connectivity.reportOnline();
        else
            connectivity.reportOffline();
    }

    // The counters move on to `when`: traffic flows while the tunnel runs and the network is there.
    void produceUntil(qint64 when) {
        const qint64 elapsed = when - m_lastProducedMs;
        if (elapsed > 0 && engine.running && !backend.offline) {
            counter.rx += counter.rxPerSecond * elapsed / 1000;
            counter.tx += counter.txPerSecond * elapsed / 1000;
        }
        m_lastProducedMs = std::max(m_lastProducedMs, when);
    }
    void produce() { produceUntil(clock.nowMs()); }

    // Virtual time moves on by `by`; after every timer the world settles, so backend answers take no
    // virtual time unless they time out.
    void advance(milliseconds by) {
        const qint64 target = clock.nowMs() + by.count();
        settle();
        for (;;) {
            const std::optional<milliseconds> next = clock.nextDelay();
            if (!next || clock.nowMs() + next->count() > target || m_stuck)
                break;
            produceUntil(clock.nowMs() + next->count());
            clock.runNext();
            settle();
        }
        produceUntil(target);
        clock.advance(milliseconds(target - clock.nowMs()));
        settle();
    }

    // Every request the client has sent is held by the backend or waits for its time-out, or waits in
    // the client for one of its connections to the host, all of them taken.
    bool quiet() const {
        return quiet(int(backend.held.size()) + int(backend.silent.size()) - apiClock.fired + m_neverSent);
    }
    bool quiet(int occupied) const {
        const int inFlight = api.requestsInFlight();
        return inFlight == occupied || (occupied >= kConnectionsPerHost && inFlight > occupied);
    }
    // The books above count each time-out as a connection given back. A request that timed out while
    // it waited for a connection never had one: when the books find the world busy for long while
    // the backend's sockets show every connection taken (or given back), the books take the sockets'
    // count. That happens only while nothing moves, so it does not change what a replay does.
    bool correctBooksFromSockets() {
        const int bySockets = int(backend.held.size()) + backend.silentOpen();
        if (!quiet(bySockets))
            return false;
        m_neverSent = bySockets - (int(backend.held.size()) + int(backend.silent.size()) - apiClock.fired);
        return true;
    }
    static constexpr int kConnectionsPerHost = 6;

    // Runs the event loop until nothing is left to happen without virtual time moving: the backend
    // answers what it holds, one request at a time, in an order drawn from the run's random source.
    bool settle() {
        if (m_stuck)
            return false;
        QElapsedTimer real;
        real.start();
        for (;;) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (quiet()) {
                if (backend.held.empty()) {
                    QCoreApplication::processEvents();
                    if (quiet() && backend.held.empty())
                        return true;
                    continue;
                }
                backend.release(pickHeld());
                real.restart();
                continue;
            }
            if (real.elapsed() > 3000 && correctBooksFromSockets()) {
                real.restart();
                continue;
            }
            if (real.elapsed() > 10000) {
                if (g_trace)
                    std::fprintf(stderr, "STUCK: held %d silent %d in flight %d\n", int(backend.held.size()),
                                 backend.silentOpen(), api.requestsInFlight());
                m_stuck = true;
                return false;
            }
            QTimer wake;
            wake.setSingleShot(true);
            wake.start(2);
            QEventLoop loop;
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    size_t pickHeld() {
        // Requests that arrived together are put in the order of their content, then one is drawn.
        std::vector<size_t> order(backend.held.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto key = [this](size_t i) {
            const HttpRequest& r = backend.held[i]->request;
            return r.method + ' ' + r.path.toUtf8() + ' ' + r.body + ' ' + r.header("Authorization");
        };
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return key(x) < key(y); });
        return order[size_t(draw(int(order.size())))];
    }

    QString checkInvariants() {
        if (!backend.violations.isEmpty())
            return backend.violations.first();
        if (engine.overlappingStarts)
            return QStringLiteral("two sing-box starts under way at once");
        if (controller.isConnected() && !engine.running)
            return QStringLiteral("Connected while the tunnel does not run (status \"%1\")")
                .arg(controller.statusMessage());
        if (!controller.isConnected() && !controller.isConnecting() &&
            controller.statusMessage().startsWith(QLatin1String("Connected via")))
            return QStringLiteral("the status says \"%1\" while not connected")
                .arg(controller.statusMessage());
        // Once the firewall has done what it was asked: a connection with the switch on is blocked
        // around, and so is a tunnel that is down under the block.
        if (!killSwitch.changing() && !firewall.inPlace) {
            if (controller.isConnected() && controller.blockInternetOnDrop())
                return QStringLiteral("connected with the block switch on, but no block in place");
            if (controller.internetBlocked())
                return QStringLiteral("the internet is said to be blocked, but no block is in place");
        }
        return {};
    }

    void onLog(const QString& line) {
        if (g_trace)
            std::fprintf(stderr, "  %lld %s\n", qint64(clock.nowMs() - kStartMs), qPrintable(line));
        static const QRegularExpression baseline(
            QStringLiteral("^SESSION HEARTBEAT: baseline rx=(\\d+) tx=(\\d+)"));
        static const QRegularExpression initialized(
            QStringLiteral("^SESSION HEARTBEAT: baseline initialized session_id=(\\d+) rx=(\\d+) tx=(\\d+)"));
        static const QRegularExpression tracking(
            QStringLiteral("^SESSION HEARTBEAT: tracking started session_id=(\\d+)"));
        static const QRegularExpression forgotten(
            QStringLiteral("^SESSION HEARTBEAT: session forgotten .*session_id=(\\d+)"));
        const QString previous = std::exchange(m_previousLine, line);
        QRegularExpressionMatch m;
        if ((m = baseline.match(line)).hasMatch()) {
            m_lastBaseline = std::make_pair(m.captured(1).toLongLong(), m.captured(2).toLongLong());
        } else if ((m = tracking.match(line)).hasMatch()) {
            // The session's baseline is logged right before it.
            if (m_lastBaseline && baseline.match(previous).hasMatch())
                backend.baselines[m.captured(1).toLongLong()] = *m_lastBaseline;
        } else if ((m = initialized.match(line)).hasMatch()) {
            backend.baselines[m.captured(1).toLongLong()] =
                std::make_pair(m.captured(2).toLongLong(), m.captured(3).toLongLong());
        } else if ((m = forgotten.match(line)).hasMatch()) {
            backend.forgotten.insert(m.captured(1).toLongLong());
        }
    }

    std::mt19937_64 m_rng;

public:
    ByteCounter counter;
    SimBackend backend{counter};
    FakeClock clock;
    Logger logger{clock};
    QTemporaryDir dir;
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    MemorySecretStore secrets;
    FakeDeviceInfoChannel deviceInfo;
    CountingRandomSource random;
    AdsState ads;
    CountingClock apiClock{clock};
    ApiClient api{backend.baseUrl(), apiClock};
    AuthService auth{api, preferences, secrets, deviceInfo, random, logger, ads};
    PlanService plans{api, clock, logger, auth, ads};
    ServerRepository servers{api, clock, logger};
    SessionService sessions{api, auth, clock, logger};
    SimEngine engine{clock};
    SimTraffic traffic{clock, counter};
    FakeConnectivityMonitor connectivity;
    FakeTcpConnector connector{clock};
    ServerLatencyService latency{connector, clock, logger};
    FakeFirewallBlock firewall{clock};
    FakeHostResolver resolver;
    KillSwitch killSwitch{firewall, resolver, preferences, logger, {}};
    VpnController controller{clock,    logger, preferences, auth,         plans,   servers,
                             sessions, engine, traffic,     connectivity, latency, killSwitch};

private:
    qint64 m_lastProducedMs = 0;
    bool m_stuck = false;
    // Time-outs of requests that never left the client (see correctBooksFromSockets).
    int m_neverSent = 0;
    QStringList m_history;
    std::optional<std::pair<qint64, qint64>> m_lastBaseline;
    QString m_previousLine;
};

struct Outcome {
    QString violation; // "" when the run held
    int failedAtStep = 0;
    int endChecks = 0;
    QStringList history;
};

Outcome runSimulation(quint64 seed, int steps) {
    Simulation sim(seed);
    Outcome out;
    if (!sim.begin()) {
        out.violation = QStringLiteral("the world did not settle at start-up");
        return out;
    }
    for (int i = 0; i < steps; ++i) {
        const QString v = sim.step(i);
        if (!v.isEmpty()) {
            out.violation = v;
            out.failedAtStep = i + 1;
            out.history = sim.history();
            return out;
        }
    }
    out.violation = sim.windDown();
    out.failedAtStep = steps;
    out.history = sim.history();
    out.endChecks = sim.endChecks();
    return out;
}

// The fewest first steps of a failing run that still fail, searched by halving (a failure need not
// show in every longer prefix, so this is the shortest one found, not always the shortest there is).
Outcome shortestFailingPrefix(quint64 seed, Outcome failing) {
    int passing = 0;
    int failingAt = failing.failedAtStep;
    Outcome best = failing;
    while (failingAt - passing > 1) {
        const int mid = passing + (failingAt - passing) / 2;
        Outcome o = runSimulation(seed, mid);
        if (o.violation.isEmpty()) {
            passing = mid;
        } else {
            failingAt = std::min(mid, o.failedAtStep);
            best = o;
        }
    }
    return best;
}

QString report(quint64 seed, const Outcome& o) {
    QString text = QStringLiteral("seed %1 fails after %2 steps: ").arg(seed).arg(o.failedAtStep) +
                   o.violation +
                   QStringLiteral("\nreplay: tst_simulation --seed %1 --steps %2 --trace\n")
                       .arg(seed)
                       .arg(o.failedAtStep);
    const QStringList steps = o.history.mid(std::max<qsizetype>(0, o.history.size() - 60));
    if (steps.size() < o.history.size())
        text += QStringLiteral("(the last %1 steps)\n").arg(steps.size());
    return text + steps.join(u'\n');
}

} // namespace

class SimulationTest : public QObject {
    Q_OBJECT

private slots:
    // Without settings: the seeds that once found a fault, then 16 seeds for 2,500 steps each.
    // MORVANE_SIMULATION_SHARD=K/N (the test suite's entries) runs the K-th of N equal parts of the
    // CI budget: those seeds, 64 seeds for 10,000 steps, and 16 seeds drawn from
    // MORVANE_SIMULATION_COMMIT (the commit's hash; a fixed set without one), so every commit tries
    // new ones; a failure names its seed. MORVANE_SIMULATION_SEEDS=N runs the first N seeds for 1,000
    // steps each (under Wine, where every step's loopback requests cost far more).
    void seeds_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        if (g_seed) {
            QTest::newRow("command line") << *g_seed << g_steps.value_or(2500);
            return;
        }
        bool limited = false;
        const int seeds = qEnvironmentVariableIntValue("MORVANE_SIMULATION_SEEDS", &limited);
        if (limited && seeds > 0) {
            for (quint64 seed = 1; seed <= quint64(std::min(seeds, 16)); ++seed)
                QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 1000;
            return;
        }
        // Seeds that found a fault once, run as far as they failed.
        static const std::vector<std::pair<quint64, int>> kFoundFaults = {
            {1234, 770}, {1101, 1382}, {1216, 2261}, {1053, 2698}, {1226, 3157}, {1119, 11795}, {1993, 1193},
            {6108, 5336}, {31290, 18800}};
        struct Run {
            QString name;
            quint64 seed;
            int steps;
        };
        std::vector<Run> runs;
        for (const auto& [seed, steps] : kFoundFaults)
            runs.push_back({QStringLiteral("found seed %1").arg(seed), seed, steps});

        const QStringList shard = qEnvironmentVariable("MORVANE_SIMULATION_SHARD").split(u'/');
        const int part = shard.size() == 2 ? shard[0].toInt() : 0;
        const int parts = shard.size() == 2 ? std::max(1, shard[1].toInt()) : 0;
        if (parts == 0) {
            for (quint64 seed = 1; seed <= 16; ++seed)
                runs.push_back({QStringLiteral("seed %1").arg(seed), seed, 2500});
        } else {
            for (quint64 seed = 1; seed <= 64; ++seed)
                runs.push_back({QStringLiteral("seed %1").arg(seed), seed, 10000});
            for (const quint64 seed : commitSeeds(qEnvironmentVariable("MORVANE_SIMULATION_COMMIT")))
                runs.push_back({QStringLiteral("commit seed %1").arg(seed), seed, 10000});
        }
        for (size_t i = 0; i < runs.size(); ++i)
            if (parts == 0 || int(i % size_t(parts)) == part)
                QTest::newRow(qPrintable(runs[i].name)) << runs[i].seed << runs[i].steps;
    }
    // 16 seeds from a commit's hash (FNV-1a of the text and each seed's position), above the fixed ones.
    static std::vector<quint64> commitSeeds(const QString& commit) {
        const QByteArray text = commit.isEmpty() ? QByteArray("no commit") : commit.toLatin1();
        std::vector<quint64> out;
        for (int i = 0; i < 16; ++i) {
            quint64 hash = 14695981039346656037ull;
            for (const char c : text + QByteArray::number(i)) {
                hash ^= quint8(c);
                hash *= 1099511628211ull;
            }
            out.push_back(100000 + hash % 1000000000);
        }
        return out;
    }
    void seeds() {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        const Outcome o = runSimulation(seed, steps);
        if (!o.violation.isEmpty()) {
            const QString text =
                report(seed, g_trace ? o : shortestFailingPrefix(seed, o)); // a trace shows one run
            QFAIL(qPrintable(text));
        }
        // The byte books were really checked, not skipped for want of a baseline.
        if (steps >= 1000)
            QVERIFY2(o.endChecks > 0, "no session end was checked against the counters");
    }
};

int main(int argc, char** argv) {
    // --seed N, --steps M and --trace are the simulation's; everything else goes to QTest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seed" && i + 1 < argc)
            g_seed = QByteArray(argv[++i]).toULongLong();
        else if (arg == "--steps" && i + 1 < argc)
            g_steps = QByteArray(argv[++i]).toInt();
        else if (arg == "--trace")
            g_trace = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    SimulationTest test;
    return QTest::qExec(&test, restCount, rest.data());
}

#include "tst_simulation.moc"
