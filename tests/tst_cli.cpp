// The command line: every command as a user runs it, the client a separate process against a fake
// backend on loopback (and against the demo service).
#include "support/cli_fixture.h"

#include <QRegularExpression>

using namespace morvane;
using namespace morvane::test;

// Runs the client binary once per command line and judges it by its exit code (0 done, 1 failed, 2
// wrong usage), its two output streams, the preferences it saved and the requests the backend
// recorded. initTestCase gives a shared backend its standard answers, and the tests that pass no
// configuration of their own run against it. Qt Test runs the slots in the order they are
// declared, which matters here: later tests replace the shared guest sign-in answer, so guest g-77
// can only be expected before them. Tests that need another plan or exact request counts make a
// local backend with a data folder of its own.
class CliTest : public CliFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // With the variable unset the path is empty and this fails; a failure in initTestCase
        // keeps Qt Test from running any of the test slots.
        QVERIFY(QFile::exists(qEnvironmentVariable("MORVANE_CLIENT_BINARY")));
        // The backend has to exist before the configuration is written, because its base URL goes
        // into that file.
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
        // --ping is a real option, refused here because of the command it is given to; --frob
        // below is unknown whatever the command. The two refusals have different texts but must
        // share exit code 2.
        QTest::newRow("ping elsewhere")
            << QStringList{"status", "--ping"} << "--ping only applies to servers";
        QTest::newRow("unknown option") << QStringList{"status", "--frob"} << "Unknown option 'frob'";
    }
    // Takes the request count before the run and compares it after, so wrong arguments have to be
    // refused before even the guest sign-in is sent. The backend is shared, so only the difference
    // means anything, not the count itself.
    void wrongUsageExitsTwoWithOneLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const int before = int(backend->requests().size());
        const CliRun run = cli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // One newline in all of stderr: the message stands alone, with no usage text after it.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QCOMPARE(int(backend->requests().size()), before); // nothing was started
    }

    // With a demo engine configured, status says plainly that traffic is not tunnelled; with a
    // real one it says nothing of engines.
    void statusSaysWhenTheEngineIsADemo() {
        // The demo section must go into a file other than the one configFile names, since the runs
        // further down expect demo_engine to be false.
        const QString demo = writeConfig(backend->baseUrl());
        QFile file(demo);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[engine]\ndemo=true\n");
        file.close();
        const QString line = QStringLiteral(
            "Engine: demo (a stand-in for sing-box): connections are real, but traffic is not tunnelled");

        // The arguments after the command line are the text for standard input, the configuration
        // file and the data folder; empty braces leave one at its default.
        CliRun run = cli({"status"}, {}, demo);
        QCOMPARE(run.exitCode, 0);
        // Splitting first makes this an exact match of one whole line; the sentence inside a
        // longer line would not pass.
        QVERIFY2(run.out.split(QLatin1Char('\n')).contains(line), qPrintable(run.out));
        run = cli({"status", "--json"}, {}, demo);
        QCOMPARE_JSON(json(run)["demo_engine"], true);

        run = cli({"status"});
        QVERIFY(!run.out.contains(QStringLiteral("Engine")));
        run = cli({"status", "--json"});
        QCOMPARE_JSON(json(run)["demo_engine"], false);
    }

    void unreachableBackendExitsOneWithTheClientsText() {
        // Normally nothing listens on port 1 of the loopback address, so the connection is refused
        // at once and the test waits for no timeout.
        const CliRun run = cli({"servers"}, {}, writeConfig(QStringLiteral("http://127.0.0.1:1")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(), QStringLiteral("Connection refused"));
    }

    void commandsInTextAndJson() {
        // --json stands before the command here and after it in the runs below; both places must
        // work.
        CliRun run = cli({"--json", "status"});
        QCOMPARE(run.exitCode, 0);
        Json status = json(run);
        QCOMPARE_JSON(status["identity"]["type"], "guest");
        QCOMPARE_JSON(status["identity"]["guest_id"], "g-77");
        QCOMPARE_JSON(status["plan"]["plan_code"], "pro");
        // The backend sends no data limit, and the JSON must still carry the key, as null.
        // contains() has to come first: on a Json that is not const, operator[] adds a missing key
        // with a null value, so is_null() alone would pass either way.
        QVERIFY(status["plan"].contains("session_data_limit_mb") &&
                status["plan"]["session_data_limit_mb"].is_null());

        backend->on(
            "POST", "/users/login",
            FakeResponse::json(
                {{"success", true},
                 {"token", "user-token-cli-42"},
                 {"user",
                  {{"id", 42}, {"type", "user"}, {"email", "mya@example.com"}, {"is_premium", true}}}}));
        // The blanks around the email are there to be trimmed. Of standard input only the first
        // line counts: "  secret pw  " is sent as "secret pw", its inner space kept, and "ignored"
        // is never used.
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
        // Preferences are compared as text: the id arrived as the number 42 and was expected above
        // as "42".
        QCOMPARE(savedPreference(dir.filePath(QStringLiteral("data")), "auth_type"),
                 QVariant(QStringLiteral("user")));

        // With nothing on standard input the command line itself is still correct, so this is a
        // failure with exit code 1 and not wrong usage with 2.
        run = cli({"login", "mya@example.com"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("No password on standard input"), qPrintable(run.err));

        run = cli({"plan", "--json"});
        QCOMPARE(run.exitCode, 0);
        const Json plan = json(run);
        // The backend's plan has three fields, yet the output has 21 keys, so fields the service
        // leaves out are still printed. Adding or removing a key in the plan's JSON means changing
        // this number.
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
        // Without --ping nothing is measured, and the placeholder stands where the time would be.
        QCOMPARE_JSON(servers[0]["ping"], "-- ms");
        QVERIFY(cli({"servers"}).out.contains(QStringLiteral("Singapore 1")));

        run = cli({"notifications", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE_JSON(json(run)[0]["title"], "Hello");
        QVERIFY(json(run)[0]["created_at"].is_string());

        run = cli({"config", "7", "--json"});
        QCOMPARE(run.exitCode, 0);
        Json document = json(run);
        // The mask is as long as the id it hides: 8+4+4+4+12 digits and 4 hyphens make 36
        // characters.
        QCOMPARE_JSON(document["outbounds"][0]["uuid"], std::string(36, '*'));
        QCOMPARE_JSON(document["outbounds"][0]["server"], "sg1.example.test");
        // Looks for the id's first group in the whole output, so the id may not slip out through
        // another field either.
        QVERIFY(!run.out.contains("0f8e3c1a"));
        run = cli({"config", "7", "--json", "--reveal-uuid"});
        QCOMPARE_JSON(json(run)["outbounds"][0]["uuid"], "0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a2c");
        // The catalogue's one server has id 7. An id that is a number but not in the list exits 1,
        // while "seven" above exits 2.
        run = cli({"config", "8"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("No server with id 8"));

        // A new guest id shows that logout signed in afresh: g-78 can only come from this answer,
        // not from the g-77 session of the first run. The answer stays in place for the tests that
        // follow.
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
        // A data folder of its own keeps this login and logout apart from the session the other
        // tests share.
        const QString data = dir.filePath(QStringLiteral("logout-data"));
        backend->on("POST", "/users/login",
                    FakeResponse::json({{"success", true},
                                        {"token", "user-token-cli-43"},
                                        {"user", {{"id", 43}, {"type", "user"}, {"email", "kai@example.com"}}}}));
        QCOMPARE(cli({"login", "kai@example.com"}, "pw\n", {}, data).exitCode, 0);
        // The empty message leaves the client nothing to quote, so its own "Guest login failed"
        // has to appear.
        backend->on("POST", "/users/guest-login", FakeResponse::json({{"message", ""}}, 503));
        CliRun run = cli({"logout"}, {}, {}, data);
        // Put back before the first check, because a failing QCOMPARE returns from the slot at
        // once and would leave the 503 to later tests.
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

    // connect is the user's connect: an unpaid plan is refused with the window's message before
    // anything is started.
    void connectRefusesAnUnpaidPlan() {
        FakeBackend service;
        service.on("POST", "/users/guest-login",
                   FakeResponse::json({{"success", true},
                                       {"token", "guest-token-cli-4"},
                                       {"user", {{"type", "guest"}, {"guest_id", "g-4"}}}}));
        service.on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service.on("GET", "/user/plan-status",
                   FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "free"}}}}));
        service.on("GET", "/app/servers", FakeResponse::json(catalogue()));
        for (const char* path : {"/user/presence", "/user/device-sync", "/user/logout"})
            service.on("POST", path, FakeResponse::json({{"success", true}}));
        const CliRun run =
            cli({"connect"}, {}, writeConfig(service.baseUrl()), dir.filePath(QStringLiteral("unpaid-data")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(),
                 QStringLiteral(
                     "Windows app is available for paid users only. Please upgrade to Plus, Pro, or Ultra."));
        // The exit code alone would not show when the refusal came; a count of zero proves no
        // session was asked for first.
        QCOMPARE(service.count("POST", "/sessions/start"), 0);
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
        // Changes a copy of the standard catalogue, so the row keeps its other values, such as id
        // 7 and load 12%.
        Json servers = catalogue();
        servers["servers"][0]["server_name"] = "Edge %1 Node";
        servers["servers"][0]["region"] = "Asia %2";
        service.on("GET", "/app/servers", FakeResponse::json(servers));
        const CliRun run =
            cli({"servers"}, {}, writeConfig(service.baseUrl()), dir.filePath(QStringLiteral("names-data")));
        QCOMPARE(run.exitCode, 0);
        // With chained QString::arg() calls, the "%1" inside the name would be taken by the next
        // value put in. Comparing the whole output also fixes the spacing and rules out a heading
        // line.
        QCOMPARE(run.out,
                 QStringLiteral("   7  \U0001F1F8\U0001F1EC Edge %1 Node  Singapore/Asia %2  ACTIVE healthy  "
                                "load 12%  -- ms\n"));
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
        // Collects the Authorization header of each presence report whose body is exactly
        // {"status": "online"}; offline reports are passed over.
        const auto online = [&] {
            QList<QByteArray> tokens;
            for (const RecordedRequest& request : service.requestsTo("POST", "/user/presence"))
                if (request.json() == Json{{"status", "online"}})
                    tokens << request.header("Authorization");
            return tokens;
        };

        CliRun run = cli({"login", "ann@example.com"}, "pw\n", config, data);
        QCOMPARE(run.exitCode, 0);
        // The first start opened a guest session too (it is counted below), so a list of one shows
        // that no "online" went out with the guest's token.
        QCOMPARE(online(), QList<QByteArray>{"Bearer user-token-finish-51"});

        run = cli({"status"}, {}, config, data);
        // Coming back as a guest here means the login could not be restored. The rest of the test
        // depends on a restored session, so it is skipped rather than failed.
        if (run.out.startsWith(QStringLiteral("Guest")))
            QSKIP("no secret service on this session bus: a stored session cannot be restored");
        QVERIFY2(run.out.startsWith(QStringLiteral("Signed in as ann@example.com")), qPrintable(run.out));
        // The count covers both runs so far: the login itself sent no sync, the restored session
        // sent one.
        QCOMPARE(service.count("POST", "/user/device-sync"), 1);

        // The backend forgets the session: the next command finds it expired and ends as a guest.
        FakeResponse expired = FakeResponse::json({{"success", false}}, 401);
        // The 401 comes late on purpose: status must wait for it, since its output has to begin
        // with the guest and not with Ann's session.
        expired.delayMs = 300;
        service.on("POST", "/user/device-sync", expired);
        run = cli({"status"}, {}, config, data);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("Guest g-90")), qPrintable(run.out + run.err));
        QCOMPARE(service.count("POST", "/user/logout"), 1);
        QCOMPARE(service.count("POST", "/users/guest-login"), 2); // the first start's, and this one
        QCOMPARE(savedPreference(data, "auth_type"), QVariant(QStringLiteral("guest")));
        // An invalid value means the key is gone: a leftover user_id would sit beside a guest's
        // auth_type.
        QVERIFY(!savedPreference(data, "user_id").isValid());

        // Later runs start from the guest session.
        run = cli({"status"}, {}, config, data);
        QVERIFY2(run.out.startsWith(QStringLiteral("Guest g-90")), qPrintable(run.out));
        // Still 2, so this run reused the saved guest session instead of signing in again,
        // although device-sync on this backend goes on answering 401.
        QCOMPARE(service.count("POST", "/users/guest-login"), 2);
    }

    // The demo service as a newcomer runs it: its catalogue points at loopback ports it listens on.
    void serversWithPingAgainstTheDemoService() {
        QProcess demo;
        // Port 0 lets the system choose a free port, so the address has to be read from what the
        // service prints.
        demo.start(qEnvironmentVariable("MORVANE_DEMO_BINARY"), {QStringLiteral("--port"), QStringLiteral("0")});
        QString url;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString out = QString::fromUtf8(demo.readAllStandardOutput());
                const auto match =
                    QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"))
                        .match(out);
                if (match.hasMatch())
                    url = match.captured(1);
                // Stopping when the process has ended reports a failed start at once instead of
                // after 20 seconds. The wait therefore also succeeds without an address, which is
                // why url is checked separately.
                return !url.isEmpty() || demo.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY2(!url.isEmpty(), "the demo service did not start");
        const CliRun run = cli({"servers", "--ping", "--json"}, {}, writeConfig(url));
        // Ended before the checks, as a failing one leaves the slot immediately; the client has
        // already finished by now.
        endConsoleProgram(demo);
        QCOMPARE(run.exitCode, 0);
        const Json servers = json(run);
        QVERIFY(servers.size() >= 3);
        int measured = 0;
        // hasMatch() adds 1 for a measured time and 0 otherwise: "12 ms" counts, "-- ms" does not.
        // The sum equals the list's size only if every server answered.
        for (const Json& server : servers)
            measured += QRegularExpression(QStringLiteral("^\\d+ ms$"))
                            .match(QString::fromStdString(server["ping"].get<std::string>()))
                            .hasMatch();
        QCOMPARE(measured, int(servers.size()));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
