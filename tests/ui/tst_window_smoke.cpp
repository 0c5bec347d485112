// The real client executable with its window (offscreen), against a backend on loopback: a close
// request (SIGTERM counts as one) runs the exit clean-up, and the process ends only after it.
#include "support/cli_fixture.h"
#include "support/fake_backend.h"
#include "support/saved_preferences.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class WindowSmokeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<FakeBackend> service;
    QStringList events; // what the service received, and the process's end, in order

    void startService(FakeResponse signIn) {
        service = std::make_unique<FakeBackend>();
        service->on("POST", "/users/guest-login", std::move(signIn));
        service->on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        service->on("GET", "/user/plan-status",
                    FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "pro"}}}}));
        service->on("GET", "/app/servers",
                    FakeResponse::json({{"success", true}, {"servers", Json::array()}}));
        for (const char* path : {"/app/notifications", "/user/notifications"})
            service->on("GET", path,
                        FakeResponse::json({{"success", true}, {"notifications", Json::array()}}));
        for (const char* path : {"/user/presence", "/user/device-sync", "/user/logout"})
            service->on("POST", path, FakeResponse::json({{"success", true}}));
        events.clear();
        connect(service.get(), &FakeBackend::requestReceived, this, [this](const RecordedRequest& request) {
            events.append(request.method + ' ' + request.path + ' ' + QString::fromUtf8(request.body));
        });
    }

    // Starts the windowed client (no command) over the service, in a data folder of its own.
    void startClient(QProcess& process, const QString& name, const QString& moreConfig = {}) {
        const QString config = dir.filePath(name + QStringLiteral(".ini"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[backend]\nbase_url=" + service->baseUrl() + "\n" + moreConfig).toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
        // A close request on Windows is a WM_CLOSE to the program's windows: a real one is drawn.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
#else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
        process.setProcessEnvironment(env);
        connect(&process, &QProcess::finished, this, [this] { events.append(QStringLiteral("EXIT")); });
        process.start(qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
                      {QStringLiteral("--config"), config, QStringLiteral("--data-dir"), dir.filePath(name)});
        QVERIFY(process.waitForStarted(10000));
    }

    // A preference as the file in a data folder holds it.
    QVariant savedPreference(const QString& name, const char* key) const {
        return test::savedPreference(dir.filePath(name + QStringLiteral("/preferences.ini")),
                                     QLatin1String(key));
    }

    // The log lines of a data folder that carry `marker`, from the marker on.
    QStringList logLines(const QString& name, const QString& marker) const {
        QFile file(dir.filePath(name + QStringLiteral("/logs/morvane-vpn.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(marker))
                lines.append(line.mid(line.indexOf(marker)));
        return lines;
    }
    // The exit lines of a data folder. A close request that repeats is folded into one: on Windows
    // a polite end is one WM_CLOSE for each of the program's windows, each a close request.
    QStringList exitLog(const QString& name) const {
        QStringList lines = logLines(name, QStringLiteral("APP EXIT: "));
        for (qsizetype i = lines.size() - 1; i > 0; --i)
            if (lines[i] == QStringLiteral("APP EXIT: window close requested") && lines.indexOf(lines[i]) < i)
                lines.removeAt(i);
        return lines;
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("MORVANE_CLIENT_BINARY"))); }

    void closeRequestRunsTheExitCleanupBeforeTheProcessEnds() {
        startService(FakeResponse::json({{"success", true},
                                         {"token", "user-token-window-1"},
                                         {"user", {{"id", 9}, {"type", "user"}, {"is_premium", true}}}}));
        QProcess process;
        startClient(process, QStringLiteral("window"));
        // Up and past the splash: the start-up refresh and the splash's check each read the settings.
        QVERIFY2(QTest::qWaitFor([&] { return service->count("GET", "/app/settings") >= 2; }, 30000),
                 qPrintable(process.readAllStandardError()));
        QVERIFY(service->count("POST", "/user/presence") >= 1);
        QVERIFY(savedPreference(QStringLiteral("window"), "manual_disconnect") != QStringLiteral("true"));

        process.terminate(); // SIGTERM: the same as closing the window
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const qsizetype offline =
            events.indexOf(QStringLiteral("POST /user/presence {\"status\":\"offline\"}"));
        QVERIFY2(offline >= 0, qPrintable(events.join('\n')));
        QCOMPARE(events.last(), QStringLiteral("EXIT"));
        QCOMPARE(exitLog(QStringLiteral("window")),
                 QStringList({"APP EXIT: window close requested", "APP EXIT: cleanup started",
                              "APP EXIT: cleanup finished"}));
        // The sign-in's saves and the clean-up's own (its disconnect) are in the file.
        QCOMPARE(savedPreference(QStringLiteral("window"), "user_id"), QVariant(QStringLiteral("9")));
        QCOMPARE(savedPreference(QStringLiteral("window"), "manual_disconnect"),
                 QVariant(QStringLiteral("true")));
    }

    // With "Connect when Morvane VPN starts" on, the window connects once its start-up has run,
    // through the sing-box stand-in; a second start that only brings the window to the front
    // connects nothing more, and closing the window ends the session.
    void connectOnStartConnectsOnceAndNotOnAHandOver() {
        startService(FakeResponse::json({{"success", true},
                                         {"token", "user-token-start-1"},
                                         {"user", {{"id", 9}, {"type", "user"}, {"is_premium", true}}}}));
        service->on("GET", "/app/servers", FakeResponse::json(catalogue()));
        service->on("GET", "/generate_204", FakeResponse::text({}, 204, {}));
        service->on("POST", "/sessions/start", FakeResponse::json({{"success", true}, {"session_id", 77}}));
        service->on("POST", "/sessions/usage", FakeResponse::json({{"success", true}}));
        service->on("POST", "/sessions/end", FakeResponse::json({{"success", true}}));
        const QString name = QStringLiteral("connect-on-start");
        QVERIFY(QDir().mkpath(dir.filePath(name)));
        QFile preferences(dir.filePath(name + QStringLiteral("/preferences.ini")));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write("[General]\nconnect_on_start=true\n");
        preferences.close();
        const QString engine = QStringLiteral("[health]\nprobe_urls=") + service->baseUrl() +
                               QStringLiteral("/generate_204\n[engine]\nsingbox_path=") +
                               iniPath(standin(QStringLiteral("sing-box"))) +
                               // sing-box in the client's own process: no privileged service here
                               QStringLiteral("\n[service]\nname=\n");

        QProcess first;
        startClient(first, name, engine);
        QVERIFY2(QTest::qWaitFor([&] { return service->count("POST", "/sessions/start") == 1; }, 60000),
                 qPrintable(events.join('\n') + QString::fromUtf8(first.readAllStandardError())));

        QProcess second;
        startClient(second, name, engine);
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return logLines(name, QStringLiteral("APP INSTANCE: "))
                    .contains(QStringLiteral("APP INSTANCE: a later start asked for the window"));
            },
            10000));
        QCOMPARE(logLines(name, QStringLiteral("APP START: connecting")).size(), 1);
        QCOMPARE(service->count("POST", "/sessions/start"), 1);

        first.terminate();
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(service->count("POST", "/sessions/start"), 1);
        QVERIFY(service->count("POST", "/sessions/end") >= 1);
    }

    // A second start of the window over the same data folder brings the first one's window to the
    // front and ends at once, without signing in; the first runs on.
    void secondStartHandsOverToTheFirst() {
        startService(FakeResponse::json({{"success", true},
                                         {"token", "guest-token-single-1"},
                                         {"user", {{"type", "guest"}, {"guest_id", "g-1"}}}}));
        QProcess first;
        startClient(first, QStringLiteral("single"));
        QVERIFY2(QTest::qWaitFor([&] { return service->count("GET", "/app/settings") >= 2; }, 30000),
                 qPrintable(first.readAllStandardError()));

        QProcess second;
        startClient(second, QStringLiteral("single"));
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return logLines(QStringLiteral("single"), QStringLiteral("APP INSTANCE: "))
                    .contains(QStringLiteral("APP INSTANCE: a later start asked for the window"));
            },
            10000));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(service->count("POST", "/users/guest-login"), 1);

        first.terminate();
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(first.exitCode(), 0);

        // Once it has gone, the next start is the window again.
        QProcess third;
        startClient(third, QStringLiteral("single"));
        QVERIFY(QTest::qWaitFor([&] { return service->count("GET", "/app/settings") >= 4; }, 30000));
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(QTest::qWaitFor([&] { return third.state() == QProcess::NotRunning; }, 60000));
    }

    // The window and its splash show while the start-up still waits for the backend; the splash's
    // check waits for the start-up. A close request then ends the process all the same.
    void closeRequestDuringStartUp() {
        startService(FakeResponse::silent());
        QProcess process;
        startClient(process, QStringLiteral("starting"));
        QVERIFY(QTest::qWaitFor([&] { return service->count("POST", "/users/guest-login") == 1; }, 30000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !logLines(QStringLiteral("starting"), QStringLiteral("APP WINDOW: ")).isEmpty();
            },
            30000));
        // The sign-in has not given up yet, and nothing after it has run.
        QVERIFY(logLines(QStringLiteral("starting"), QStringLiteral("APP INIT ERROR: ")).isEmpty());
        QCOMPARE(service->count("GET", "/app/settings"), 0);
        process.terminate();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(exitLog(QStringLiteral("starting")),
                 QStringList({"APP EXIT: window close requested", "APP EXIT: cleanup started",
                              "APP EXIT: cleanup finished"}));
    }
};

QTEST_GUILESS_MAIN(WindowSmokeTest)
#include "tst_window_smoke.moc"
