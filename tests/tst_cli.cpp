#include "support/fake_backend.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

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

    CliRun cli(QStringList args, const QByteArray& input = {}, const QString& config = {}) {
        QProcess process;
        QStringList full = {QStringLiteral("--config"), config.isEmpty() ? configFile : config,
                            QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data"))};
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

    // A preference as the file in a data folder holds it.
    static QVariant savedPreference(const QString& dataDir, const char* key) {
        return QSettings(dataDir + QStringLiteral("/preferences.ini"), QSettings::IniFormat).value(key);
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

    // The one command that owns a tunnel, with the sing-box stand-in: connect, stay, and on SIGTERM
    // run the exit clean-up before the process ends.
    void connectStaysUntilTerminatedAndCleansUp() {
        FakeBackend service;
        service.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "user-token-connect-1"},
                                       {"user", {{"id", 9}, {"type", "user"}, {"is_premium", true}}}}));
        service.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service.on("GET", "/user/plan-status",
                   FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "pro"}}}}));
        service.on("GET", "/app/servers", FakeResponse::json(catalogue()));
        service.on("GET", "/generate_204", FakeResponse::text({}, 204, {}));
        service.on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 501}}));
        service.on("POST", "/sessions/usage", FakeResponse::json({{"success", true}}));
        service.on("POST", "/sessions/end", FakeResponse::json({{"success", true}}));
        for (const char* path : {"/user/presence", "/user/device-sync", "/user/logout"})
            service.on("POST", path, FakeResponse::json({{"success", true}}));

        const QString config = dir.filePath(QStringLiteral("connect.ini"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[backend]\nbase_url=" + service.baseUrl() +
                    "\n[health]\nprobe_urls=" + service.baseUrl() +
                    "/generate_204\n[engine]\nsingbox_path=" + standinDir() + "/sing-box\n")
                       .toUtf8());
        file.close();

        const QString dataDir = dir.filePath(QStringLiteral("connect-data"));
        QProcess process;
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                      {QStringLiteral("--config"), config, QStringLiteral("--data-dir"), dataDir,
                       QStringLiteral("connect"), QStringLiteral("7")});
        QString out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(process.readAllStandardOutput());
                return out.contains(QStringLiteral("Connected via Main")) ||
                       process.state() == QProcess::NotRunning;
            },
            30000));
        QVERIFY2(out.contains(QStringLiteral("Connected via Main")),
                 qPrintable(out + process.readAllStandardError()));
        QVERIFY(QTest::qWaitFor([&] { return service.count("POST", "/sessions/start") == 1; }, 10000));
        // Saves reach the file a moment later while the client runs.
        QVERIFY(QTest::qWaitFor(
            [&] { return savedPreference(dataDir, "active_session_id") == QStringLiteral("501"); }, 10000));
        QVERIFY(savedPreference(dataDir, "connect_started_at").isValid());

        process.terminate(); // SIGTERM
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const auto ends = service.requestsTo("POST", "/sessions/end");
        QCOMPARE(ends.size(), 1);
        QCOMPARE(QString::fromUtf8(ends[0].body),
                 QStringLiteral("{\"session_id\":501,\"disconnect_reason\":\"app_exit\"}"));
        const auto presence = service.requestsTo("POST", "/user/presence");
        QVERIFY(!presence.isEmpty());
        QCOMPARE(QString::fromUtf8(presence.last().body), QStringLiteral("{\"status\":\"offline\"}"));
        // The clean-up's own saves reached the file before the process ended.
        QVERIFY(!savedPreference(dataDir, "active_session_id").isValid());
        QVERIFY(!savedPreference(dataDir, "connect_started_at").isValid());
        QCOMPARE(savedPreference(dataDir, "manual_disconnect"), QVariant(QStringLiteral("true")));
        // No sing-box of this client is left behind.
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"),
                    {QStringLiteral("-f"), standinDir() + QStringLiteral("/sing-box run")});
        pgrep.waitForFinished(5000);
        QCOMPARE(pgrep.exitCode(), 1);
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
