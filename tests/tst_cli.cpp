#include "support/fake_backend.h"
#include "support/saved_preferences.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

const char* kReality = "Q3pX2mH8kT5vN1bR7cY4wE9uJ6sL0dA3fG2hK5zXqW8";

Json catalogue() {
    Json endpoint = {{"label", "Main"},
                     {"protocol", "vless"},
                     {"host", "sg1.example.test"},
                     {"port", 443},
                     {"uuid", "0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a2c"},
                     {"sni", "www.example.com"},
                     {"public_key", kReality},
                     {"short_id", "ab12"},
                     {"priority_order", 1}};
    return {{"success", true},
            {"servers",
             {{{"id", 7},
               {"server_name", "Singapore 1"},
               {"country", "Singapore"},
               {"region", "Asia"},
               {"health_status", "healthy"},
               {"load_percent", 12},
               {"endpoints", {endpoint}}}}}};
}

// A backend that lets a paid user connect to server 7, and a client configuration that points at it
// and at the sing-box stand-in.
struct TunnelService {
    FakeBackend backend;
    QString configFile;

    explicit TunnelService(const QString& file) : configFile(file) {
        backend.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "user-token-connect-1"},
                                       {"user", {{"id", 9}, {"type", "user"}, {"is_premium", true}}}}));
        backend.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        backend.on("GET", "/user/plan-status",
                   FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "pro"}}}}));
        backend.on("GET", "/app/servers", FakeResponse::json(catalogue()));
        backend.on("GET", "/generate_204", FakeResponse::text({}, 204, {}));
        backend.on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 501}}));
        backend.on("POST", "/sessions/usage", FakeResponse::json({{"success", true}}));
        backend.on("POST", "/sessions/end", FakeResponse::json({{"success", true}}));
        for (const char* path : {"/user/presence", "/user/device-sync", "/user/logout"})
            backend.on("POST", path, FakeResponse::json({{"success", true}}));
        QFile out(configFile);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(configFile));
        out.write(("[backend]\nbase_url=" + backend.baseUrl() +
                   "\n[health]\nprobe_urls=" + backend.baseUrl() +
                   "/generate_204\n[engine]\nsingbox_path=" + standinDir() + "/sing-box\n")
                      .toUtf8());
    }
};

// The client as a separate process, its output gathered while the test's event loop runs (the
// fake backend answers on it).
struct ClientProcess {
    QProcess process;
    QString out;
    QString err;

    ClientProcess(const QString& config, const QString& dataDir, const QStringList& args,
                  const QList<QPair<QByteArray, QString>>& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            if (value.isNull())
                env.remove(QString::fromLatin1(name));
            else
                env.insert(QString::fromLatin1(name), value);
        }
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--data-dir"), dataDir} +
                          args);
    }
    ~ClientProcess() {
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
    bool waitForOutput(const QString& text, int timeoutMs = 30000) {
        std::ignore = QTest::qWaitFor(
            [&] {
                read();
                return out.contains(text) || process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        read();
        return out.contains(text);
    }
    bool waitForExit(int timeoutMs = 30000) {
        const bool ended =
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        process.waitForFinished(1000);
        read();
        return ended;
    }
};

// The running sing-box stand-ins whose configuration lies in `folder`, by process id (other tests
// may run stand-ins of their own meanwhile).
QList<qint64> singboxPidsUnder(const QString& folder) {
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"),
                {QStringLiteral("-f"), standinDir() + QStringLiteral("/sing-box run -c ") + folder + u'/'});
    pgrep.waitForFinished(5000);
    QList<qint64> pids;
    for (const QByteArray& line : pgrep.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<FakeBackend> backend;
    QString configFile;

    QString writeConfig(const QString& baseUrl) {
        const QString path =
            dir.filePath(QStringLiteral("client-%1.ini").arg(QRandomGenerator::global()->generate()));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(("[backend]\nbase_url=" + baseUrl + "\n").toUtf8());
        return path;
    }

    CliRun cli(QStringList args, const QByteArray& input = {}, const QString& config = {},
               const QString& dataDir = {}) {
        QProcess process;
        QStringList full = {QStringLiteral("--config"), config.isEmpty() ? configFile : config,
                            QStringLiteral("--data-dir"),
                            dataDir.isEmpty() ? dir.filePath(QStringLiteral("data")) : dataDir};
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"), full + args);
        process.write(input);
        process.closeWriteChannel();
        // The fake backend answers on this event loop, so wait without blocking it.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
            process.kill();
        process.waitForFinished(1000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static Json json(const CliRun& run) { return Json::parse(run.out.toStdString()); }

    // The stand-ins of this test's clients.
    QList<qint64> singboxPids() const { return singboxPidsUnder(dir.path()); }

    // A folder under the test's own, closed to other users.
    QString privateFolder(const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // A preference as the file in a data folder holds it.
    static QVariant savedPreference(const QString& dataDir, const char* key) {
        return test::savedPreference(dataDir + QStringLiteral("/preferences.ini"), QLatin1String(key));
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(qEnvironmentVariable("MORVANE_CLIENT_BINARY")));
        backend = std::make_unique<FakeBackend>();
        configFile = writeConfig(backend->baseUrl());
        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-cli-1"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-77"}}}}));
        backend->on("GET", "/app/settings",
                    FakeResponse::json({{"success", true}, {"ads", {{"ads_enabled", false}}}}));
        backend->on("GET", "/user/plan-status",
                    FakeResponse::json(
                        {{"success", true},
                         {"plan_status",
                          {{"plan_code", "pro"}, {"plan_name", "Pro"}, {"session_limit_minutes", 60}}}}));
        backend->on("GET", "/app/servers", FakeResponse::json(catalogue()));
        backend->on("GET", "/app/notifications",
                    FakeResponse::json({{"success", true},
                                        {"notifications",
                                         {{{"id", 3},
                                           {"title", "Hello"},
                                           {"message", "Welcome"},
                                           {"created_at", "2026-01-02T03:04:05Z"}}}}}));
        backend->on("POST", "/user/presence", FakeResponse::json({{"success", true}}));
        backend->on("POST", "/user/logout", FakeResponse::json({{"success", true}}));
        backend->on("POST", "/user/device-sync", FakeResponse::json({{"success", true}}));
        backend->on("GET", "/user/notifications",
                    FakeResponse::json({{"success", true}, {"notifications", Json::array()}}));
    }

    void wrongUsageExitsTwoWithOneLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command 'frobnicate'";
        QTest::newRow("missing argument") << QStringList{"config"} << "missing argument";
        QTest::newRow("non-numeric id") << QStringList{"config", "seven"} << "SERVER_ID must be a number";
        QTest::newRow("connect id and smart")
            << QStringList{"connect", "7", "--smart"} << "either SERVER_ID or --smart";
        QTest::newRow("register without name") << QStringList{"register", "a@b.c"} << "missing argument";
        QTest::newRow("ping elsewhere")
            << QStringList{"status", "--ping"} << "--ping only applies to servers";
        QTest::newRow("unknown option") << QStringList{"status", "--frob"} << "Unknown option 'frob'";
    }
    void wrongUsageExitsTwoWithOneLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const int before = int(backend->requests().size());
        const CliRun run = cli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QCOMPARE(int(backend->requests().size()), before); // nothing was started
    }

    void unreachableBackendExitsOneWithTheClientsText() {
        const CliRun run = cli({"servers"}, {}, writeConfig(QStringLiteral("http://127.0.0.1:1")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(), QStringLiteral("Connection refused"));
    }

    void commandsInTextAndJson() {
        CliRun run = cli({"--json", "status"});
        QCOMPARE(run.exitCode, 0);
        Json status = json(run);
        QCOMPARE_JSON(status["identity"]["type"], "guest");
        QCOMPARE_JSON(status["identity"]["guest_id"], "g-77");
        QCOMPARE_JSON(status["plan"]["plan_code"], "pro");
        QVERIFY(status["plan"].contains("session_data_limit_mb") &&
                status["plan"]["session_data_limit_mb"].is_null());

        backend->on(
            "POST", "/users/login",
            FakeResponse::json(
                {{"success", true},
                 {"token", "user-token-cli-42"},
                 {"user",
                  {{"id", 42}, {"type", "user"}, {"email", "mya@example.com"}, {"is_premium", true}}}}));
        run = cli({"login", " mya@example.com ", "--json"}, "  secret pw  \nignored\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE_JSON(json(run)["id"], 42);
        const Json body = backend->requestsTo("POST", "/users/login").last().json();
        QCOMPARE_JSON(body["email"], "mya@example.com");
        QCOMPARE_JSON(body["password"], "secret pw");
        QVERIFY(!run.out.contains("secret") && !run.err.contains("secret"));
        QVERIFY(!run.err.contains("Password")); // piped: no prompt
        // What the command saved is in the file once the process has ended.
        QCOMPARE(savedPreference(dir.filePath(QStringLiteral("data")), "user_id"),
                 QVariant(QStringLiteral("42")));
        QCOMPARE(savedPreference(dir.filePath(QStringLiteral("data")), "auth_type"),
                 QVariant(QStringLiteral("user")));

        run = cli({"login", "mya@example.com"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("No password on standard input"), qPrintable(run.err));

        run = cli({"plan", "--json"});
        QCOMPARE(run.exitCode, 0);
        const Json plan = json(run);
        QCOMPARE(int(plan.size()), 21);
        QCOMPARE_JSON(plan["session_limit_minutes"], 60);
        QCOMPARE(cli({"plan"}).out.split('\n').first(), QStringLiteral("Plan:            Pro (pro)"));

        run = cli({"servers", "--json"});
        QCOMPARE(run.exitCode, 0);
        const Json servers = json(run);
        QCOMPARE(int(servers.size()), 1);
        QCOMPARE_JSON(servers[0]["server_name"], "Singapore 1");
        QCOMPARE_JSON(servers[0]["flag"], "🇸🇬");
        QCOMPARE_JSON(servers[0]["endpoints"], 1);
        QCOMPARE_JSON(servers[0]["ping"], "-- ms");
        QVERIFY(cli({"servers"}).out.contains(QStringLiteral("Singapore 1")));

        run = cli({"notifications", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE_JSON(json(run)[0]["title"], "Hello");
        QVERIFY(json(run)[0]["created_at"].is_string());

        run = cli({"config", "7", "--json"});
        QCOMPARE(run.exitCode, 0);
        Json document = json(run);
        QCOMPARE_JSON(document["outbounds"][0]["uuid"], std::string(36, '*'));
        QCOMPARE_JSON(document["outbounds"][0]["server"], "sg1.example.test");
        QVERIFY(!run.out.contains("0f8e3c1a"));
        run = cli({"config", "7", "--json", "--reveal-uuid"});
        QCOMPARE_JSON(json(run)["outbounds"][0]["uuid"], "0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a2c");
        run = cli({"config", "8"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("No server with id 8"));

        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-cli-2"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-78"}}}}));
        run = cli({"logout", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE_JSON(json(run)["guest_id"], "g-78");
    }

    // A logout whose guest sign-in fails says what failed and exits 1; the session has gone all the
    // same, and the next command opens a guest session.
    void logoutWithoutAGuestSessionSaysSo() {
        const QString data = dir.filePath(QStringLiteral("logout-data"));
        backend->on("POST", "/users/login",
                    FakeResponse::json({{"success", true},
                                        {"token", "user-token-cli-43"},
                                        {"user", {{"id", 43}, {"type", "user"}, {"email", "kai@example.com"}}}}));
        QCOMPARE(cli({"login", "kai@example.com"}, "pw\n", {}, data).exitCode, 0);
        backend->on("POST", "/users/guest-login", FakeResponse::json({{"message", ""}}, 503));
        CliRun run = cli({"logout"}, {}, {}, data);
        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-cli-3"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-79"}}}}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(), QStringLiteral("Logged out, but guest sign-in failed: Guest login failed"));
        run = cli({"status", "--json"}, {}, {}, data);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE_JSON(json(run)["identity"]["type"], "guest");
    }

    // Server names come from the backend: a "%1" of their own is text, not a marker.
    void serversTableShowsNamesAsTheyAre() {
        FakeBackend service;
        service.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "guest-token-cli-3"},
                                       {"user", {{"type", "guest"}, {"guest_id", "g-3"}}}}));
        service.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service.on("GET", "/user/plan-status",
                   FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "free"}}}}));
        Json servers = catalogue();
        servers["servers"][0]["server_name"] = "Edge %1 Node";
        servers["servers"][0]["region"] = "Asia %2";
        service.on("GET", "/app/servers", FakeResponse::json(servers));
        const CliRun run =
            cli({"servers"}, {}, writeConfig(service.baseUrl()), dir.filePath(QStringLiteral("names-data")));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
                 QStringLiteral("   7  \U0001F1F8\U0001F1EC Edge %1 Node  Singapore/Asia %2  ACTIVE healthy  "
                                "load 12%  -- ms\n"));
    }

    // A password typed at a terminal is not shown; the terminal is as it was afterwards.
    void passwordTypedAtATerminalIsNotShown() {
        FakeBackend service;
        service.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "guest-token-cli-4"},
                                       {"user", {{"type", "guest"}, {"guest_id", "g-4"}}}}));
        service.on(
            "POST", "/users/login",
            FakeResponse::json({{"success", true},
                                {"token", "user-token-tty-61"},
                                {"user", {{"id", 61}, {"type", "user"}, {"email", "tty@example.com"}}}}));
        service.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service.on("POST", "/user/presence", FakeResponse::json({{"success", true}}));

        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        const auto echoOn = [slave] {
            termios mode{};
            return ::tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO);
        };
        QVERIFY(echoOn());

        QProcess process;
        process.setStandardInputFile(terminal);
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                      {QStringLiteral("--config"), writeConfig(service.baseUrl()),
                       QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("tty-data")),
                       QStringLiteral("login"), QStringLiteral("tty@example.com")});
        std::ignore =
            QTest::qWaitFor([&] { return !echoOn() || process.state() == QProcess::NotRunning; }, 10000);
        const QByteArray typed = "typed-pass-77\n";
        QCOMPARE(::write(master, typed.constData(), size_t(typed.size())), qsizetype(typed.size()));
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 0);

        QByteArray shown;
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        QVERIFY2(!shown.contains("typed-pass"), shown.constData());
        QVERIFY(echoOn());
        QVERIFY2(err.startsWith(QStringLiteral("Password: ")), qPrintable(err));
        QCOMPARE_JSON(service.requestsTo("POST", "/users/login").last().json()["password"], "typed-pass-77");
        ::close(slave);
        ::close(master);
    }

    // The identity work a command starts (the device sync of a restored session, presence "online"
    // after a sign-in) ends before the command does.
    void commandsFinishTheirIdentityWork() {
        FakeBackend service;
        service.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "guest-token-after-expiry"},
                                       {"user", {{"type", "guest"}, {"guest_id", "g-90"}}}}));
        service.on(
            "POST", "/users/login",
            FakeResponse::json({{"success", true},
                                {"token", "user-token-finish-51"},
                                {"user", {{"id", 51}, {"type", "user"}, {"email", "ann@example.com"}}}}));
        service.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service.on("GET", "/user/plan-status",
                   FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "pro"}}}}));
        FakeResponse slowOk = FakeResponse::json({{"success", true}});
        slowOk.delayMs = 300; // answered after the command's own work is done
        service.on("POST", "/user/presence", slowOk);
        service.on("POST", "/user/logout", slowOk);
        service.on("POST", "/user/device-sync", slowOk);
        const QString config = writeConfig(service.baseUrl());
        const QString data = dir.filePath(QStringLiteral("identity-data"));
        const auto online = [&] {
            QList<QByteArray> tokens;
            for (const RecordedRequest& request : service.requestsTo("POST", "/user/presence"))
                if (request.json() == Json{{"status", "online"}})
                    tokens << request.header("Authorization");
            return tokens;
        };

        CliRun run = cli({"login", "ann@example.com"}, "pw\n", config, data);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(online(), QList<QByteArray>{"Bearer user-token-finish-51"});

        run = cli({"status"}, {}, config, data);
        if (run.out.startsWith(QStringLiteral("Guest")))
            QSKIP("no secret service on this session bus: a stored session cannot be restored");
        QVERIFY2(run.out.startsWith(QStringLiteral("Signed in as ann@example.com")), qPrintable(run.out));
        QCOMPARE(service.count("POST", "/user/device-sync"), 1);

        // The backend forgets the session: the next command finds it expired and ends as a guest.
        FakeResponse expired = FakeResponse::json({{"success", false}}, 401);
        expired.delayMs = 300;
        service.on("POST", "/user/device-sync", expired);
        run = cli({"status"}, {}, config, data);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("Guest g-90")), qPrintable(run.out + run.err));
        QCOMPARE(service.count("POST", "/user/logout"), 1);
        QCOMPARE(service.count("POST", "/users/guest-login"), 2); // the first start's, and this one
        QCOMPARE(savedPreference(data, "auth_type"), QVariant(QStringLiteral("guest")));
        QVERIFY(!savedPreference(data, "user_id").isValid());

        // Later runs start from the guest session.
        run = cli({"status"}, {}, config, data);
        QVERIFY2(run.out.startsWith(QStringLiteral("Guest g-90")), qPrintable(run.out));
        QCOMPARE(service.count("POST", "/users/guest-login"), 2);
    }

    // The one command that owns a tunnel, with the sing-box stand-in: connect, stay, and on SIGTERM
    // run the exit clean-up before the process ends.
    void connectStaysUntilTerminatedAndCleansUp() {
        TunnelService service(dir.filePath(QStringLiteral("connect.ini")));
        ClientProcess client(service.configFile, dir.filePath(QStringLiteral("connect-data")),
                             {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", privateFolder(QStringLiteral("connect-runtime"))}});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(client.all()));
        QVERIFY(
            QTest::qWaitFor([&] { return service.backend.count("POST", "/sessions/start") == 1; }, 10000));
        // Saves reach the file a moment later while the client runs.
        const QString dataDir = dir.filePath(QStringLiteral("connect-data"));
        QVERIFY(QTest::qWaitFor(
            [&] { return savedPreference(dataDir, "active_session_id") == QStringLiteral("501"); }, 10000));
        QVERIFY(savedPreference(dataDir, "connect_started_at").isValid());

        client.process.terminate(); // SIGTERM
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process.exitCode(), 0);
        const auto ends = service.backend.requestsTo("POST", "/sessions/end");
        QCOMPARE(ends.size(), 1);
        QCOMPARE(QString::fromUtf8(ends[0].body),
                 QStringLiteral("{\"session_id\":501,\"disconnect_reason\":\"app_exit\"}"));
        const auto presence = service.backend.requestsTo("POST", "/user/presence");
        QVERIFY(!presence.isEmpty());
        QCOMPARE(QString::fromUtf8(presence.last().body), QStringLiteral("{\"status\":\"offline\"}"));
        // The clean-up's own saves reached the file before the process ended.
        QVERIFY(!savedPreference(dataDir, "active_session_id").isValid());
        QVERIFY(!savedPreference(dataDir, "connect_started_at").isValid());
        QCOMPARE(savedPreference(dataDir, "manual_disconnect"), QVariant(QStringLiteral("true")));
        // No sing-box of this client is left behind.
        QVERIFY(singboxPids().isEmpty());
    }

    // sing-box killed while `connect` runs: with auto-reconnect off, the command says so at once, in
    // plain words, and exits 1; with it on, it connects again.
    void connectTellsOfAnEngineThatStopsByItself_data() {
        QTest::addColumn<bool>("autoReconnect");
        QTest::newRow("auto-reconnect off") << false;
        QTest::newRow("auto-reconnect on") << true;
    }
    void connectTellsOfAnEngineThatStopsByItself() {
        QFETCH(bool, autoReconnect);
        const QString name =
            autoReconnect ? QStringLiteral("engine-stop-on") : QStringLiteral("engine-stop-off");
        TunnelService service(dir.filePath(name + QStringLiteral(".ini")));
        const QString dataDir = dir.filePath(name + QStringLiteral("-data"));
        QDir().mkpath(dataDir);
        QFile preferences(dataDir + QStringLiteral("/preferences.ini"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write(autoReconnect ? "[General]\nalways_auto_reconnect_enabled=true\n"
                                        : "[General]\nalways_auto_reconnect_enabled=false\n");
        preferences.close();
        ClientProcess client(service.configFile, dataDir, {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", privateFolder(name + QStringLiteral("-runtime"))}});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(client.all()));
        QVERIFY(
            QTest::qWaitFor([&] { return service.backend.count("POST", "/sessions/start") == 1; }, 10000));
        const QList<qint64> singbox = singboxPids();
        QCOMPARE(singbox.size(), 1);
        QCOMPARE(::kill(pid_t(singbox.first()), SIGKILL), 0);

        const QString stopped = QStringLiteral("The VPN engine stopped unexpectedly (exit code 9). Your "
                                               "traffic is no longer protected by the VPN.");
        if (!autoReconnect) {
            QVERIFY2(client.waitForExit(15000), qPrintable(client.all()));
            QVERIFY2(client.err.contains(stopped), qPrintable(client.all()));
            QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.process.exitCode(), 1);
            QCOMPARE(service.backend.count("POST", "/sessions/start"), 1);
            return;
        }
        QVERIFY(
            QTest::qWaitFor([&] { return service.backend.count("POST", "/sessions/start") == 2; }, 30000));
        QVERIFY2(QTest::qWaitFor([&] { return singboxPids().size() == 1; }, 10000), qPrintable(client.all()));
        QCOMPARE(client.process.state(), QProcess::Running);
        client.process.terminate();
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process.exitCode(), 0);
        QVERIFY2(client.all().contains(stopped), qPrintable(client.all()));
        QVERIFY(singboxPids().isEmpty());
    }

    // The exit clean-up says what it waits for; a second Ctrl+C stops waiting for the service and
    // still stops sing-box.
    void secondInterruptQuitsWithoutWaitingForTheService() {
        TunnelService service(dir.filePath(QStringLiteral("hanging.ini")));
        for (const char* path : {"/sessions/usage", "/sessions/end", "/user/presence"})
            service.backend.on("POST", path, FakeResponse::silent());
        ClientProcess client(service.configFile, dir.filePath(QStringLiteral("hanging-data")),
                             {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", privateFolder(QStringLiteral("hanging-runtime"))}});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(client.all()));
        QCOMPARE(singboxPids().size(), 1);

        ::kill(pid_t(client.process.processId()), SIGINT);
        QVERIFY2(client.waitForOutput(
                     QStringLiteral("Ending the session with the service… (Ctrl+C again to quit now)\n")),
                 qPrintable(client.all()));
        // The clean-up now waits for the service, which does not answer.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return service.backend.count("POST", "/sessions/usage") +
                           service.backend.count("POST", "/sessions/end") >
                       0;
            },
            10000));
        QCOMPARE(client.process.state(), QProcess::Running);

        ::kill(pid_t(client.process.processId()), SIGINT);
        QVERIFY2(client.waitForExit(), qPrintable(client.all()));
        QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process.exitCode(), 0);
        QVERIFY(client.out.contains(QStringLiteral("Not waiting for the service")));
        QVERIFY(singboxPids().isEmpty());
        for (const RecordedRequest& request : service.backend.requestsTo("POST", "/user/presence"))
            QVERIFY(request.json() == Json({{"status", "online"}})); // the offline report was skipped
        QCOMPARE(client.err, QString());
    }

    // connect prints no "Connected via" line for a connection that is not established (its
    // session not open) or when it is ending, and failure texts only on stderr.
    void connectOutputOnlySaysWhatIsTrue() {
        const QString runtime = privateFolder(QStringLiteral("honest-runtime"));
        {
            // sing-box ends at once: the reason on stderr, once, and nowhere on stdout.
            TunnelService service(dir.filePath(QStringLiteral("honest-1.ini")));
            ClientProcess client(service.configFile, dir.filePath(QStringLiteral("honest-data")),
                                 {QStringLiteral("connect"), QStringLiteral("7")},
                                 {{"XDG_RUNTIME_DIR", runtime}, {"MORVANE_SINGBOX_EXIT_AFTER_MS", "0"}});
            QVERIFY(client.waitForExit());
            QCOMPARE(client.process.exitCode(), 1);
            const QString reason = QStringLiteral("Singapore 1 Main: sing-box exited immediately");
            QCOMPARE(client.err.count(reason), 1);
            QVERIFY2(!client.out.contains(reason), qPrintable(client.all()));
            QVERIFY(!client.out.contains(QStringLiteral("Connected via")));
        }
        {
            // Ended while the service is opening the session: the tunnel was up, the connection never
            // established.
            TunnelService service(dir.filePath(QStringLiteral("honest-2.ini")));
            service.backend.on("POST", "/sessions/start", FakeResponse::silent());
            ClientProcess client(service.configFile, dir.filePath(QStringLiteral("honest-data")),
                                 {QStringLiteral("connect"), QStringLiteral("7")},
                                 {{"XDG_RUNTIME_DIR", runtime}});
            QVERIFY(QTest::qWaitFor([&] { return service.backend.count("POST", "/sessions/start") == 1; },
                                    30000));
            client.process.terminate();
            QVERIFY(client.waitForExit());
            QCOMPARE(client.process.exitCode(), 0);
            QVERIFY2(!client.out.contains(QStringLiteral("Connected via")), qPrintable(client.all()));
            QVERIFY(singboxPids().isEmpty());
        }
        {
            // The service opens no session: the tunnel stays up, and connect says so.
            TunnelService service(dir.filePath(QStringLiteral("honest-3.ini")));
            service.backend.on("POST", "/sessions/start",
                               FakeResponse::json({{"success", false}, {"message", "try later"}}, 503));
            ClientProcess client(service.configFile, dir.filePath(QStringLiteral("honest-data")),
                                 {QStringLiteral("connect"), QStringLiteral("7")},
                                 {{"XDG_RUNTIME_DIR", runtime}});
            QVERIFY2(client.waitForOutput(QStringLiteral("Connected without a session")),
                     qPrintable(client.all()));
            client.process.terminate();
            QVERIFY(client.waitForExit());
            QCOMPARE(client.process.exitCode(), 0);
            QVERIFY2(!client.out.contains(QStringLiteral("Connected via")), qPrintable(client.all()));
        }
    }

    // Two data folders of one user: the second client's failures and clean-up never reach the first
    // one's sing-box.
    void twoDataFoldersNeverStopEachOthersTunnel() {
        TunnelService service(dir.filePath(QStringLiteral("two-folders.ini")));
        const QString runtime = privateFolder(QStringLiteral("two-folders-runtime"));
        ClientProcess first(service.configFile, dir.filePath(QStringLiteral("folder-a")),
                            {QStringLiteral("connect"), QStringLiteral("7")}, {{"XDG_RUNTIME_DIR", runtime}});
        QVERIFY2(first.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(first.all()));
        const QList<qint64> firstSingbox = singboxPids();
        QCOMPARE(firstSingbox.size(), 1);

        // A connect that fails before any tunnel, then one that connects and is ended.
        ClientProcess failing(service.configFile, dir.filePath(QStringLiteral("folder-b")),
                              {QStringLiteral("connect"), QStringLiteral("999")},
                              {{"XDG_RUNTIME_DIR", runtime}});
        QVERIFY(failing.waitForExit());
        QCOMPARE(failing.process.exitCode(), 1);
        QVERIFY2(failing.err.contains(QStringLiteral("No server with id 999")), qPrintable(failing.all()));
        QCOMPARE(singboxPids(), firstSingbox);

        ClientProcess second(service.configFile, dir.filePath(QStringLiteral("folder-b")),
                             {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", runtime}});
        QVERIFY2(second.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(second.all()));
        second.process.terminate();
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(singboxPids(), firstSingbox);
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(!first.out.contains(QStringLiteral("Disconnected")));

        first.process.terminate();
        QVERIFY(first.waitForExit());
        QCOMPARE(first.process.exitCode(), 0);
        QVERIFY(singboxPids().isEmpty());
    }

    // Without a runtime folder, the configuration never goes to the temporary folder that every
    // local user shares: a folder there that another user made first changes nothing.
    void noSharedTemporaryFolderWithoutARuntimeFolder() {
        TunnelService service(dir.filePath(QStringLiteral("no-runtime.ini")));
        const QString temp = privateFolder(QStringLiteral("shared-tmp"));
        const QString elsewhere = privateFolder(QStringLiteral("someone-elses"));
        QVERIFY(QFile::link(elsewhere, temp + QStringLiteral("/morvanevpn")));
        ClientProcess client(service.configFile, dir.filePath(QStringLiteral("no-runtime-data")),
                             {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", QString()}, {"TMPDIR", temp}});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(client.all()));
        // Nothing of the client's went there, whatever its name.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("morvanevpn")});
        QVERIFY(
            QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        client.process.terminate();
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process.exitCode(), 0);
    }

    // The demo service as a newcomer runs it: its catalogue points at loopback ports it listens on.
    void serversWithPingAgainstTheDemoService() {
        QProcess demo;
        demo.start(qEnvironmentVariable("MORVANE_TEST_BINARY_DIR") +
                       QStringLiteral("/demo/morvane-demo-backend"),
                   {QStringLiteral("--port"), QStringLiteral("0")});
        QString url;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString out = QString::fromUtf8(demo.readAllStandardOutput());
                const auto match =
                    QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"))
                        .match(out);
                if (match.hasMatch())
                    url = match.captured(1);
                return !url.isEmpty() || demo.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY2(!url.isEmpty(), "the demo service did not start");
        const CliRun run = cli({"servers", "--ping", "--json"}, {}, writeConfig(url));
        demo.terminate();
        demo.waitForFinished(5000);
        QCOMPARE(run.exitCode, 0);
        const Json servers = json(run);
        QVERIFY(servers.size() >= 3);
        int measured = 0;
        for (const Json& server : servers)
            measured += QRegularExpression(QStringLiteral("^\\d+ ms$"))
                            .match(QString::fromStdString(server["ping"].get<std::string>()))
                            .hasMatch();
        QCOMPARE(measured, int(servers.size()));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
