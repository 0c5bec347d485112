// The command line where it meets the system: the connect command's life under signals (SIGTERM
// ends it, a second SIGINT stops waiting for the service), its sing-box stand-ins found in /proc,
// per-user runtime folders, a password typed at a terminal, and unblock without nftables.
#include "app/cli.h"
#include "support/cli_fixture.h"

#include <QRegularExpression>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;

class CliConnectTest : public CliFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("MORVANE_CLIENT_BINARY"))); }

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

    // The demo: the stand-in as the configured engine, marked as a demo one. connect says first that
    // traffic is not tunnelled, and then comes up as with a real engine, session and all.
    void aDemoEngineConnectsAndSaysItTunnelsNothing() {
        TunnelService service(dir.filePath(QStringLiteral("demo.ini")));
        QFile file(service.configFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray ini = file.readAll().replace("[engine]\n", "[engine]\ndemo=true\n"); // beside the stand-in
        file.close();
        QVERIFY(ini.contains("demo=true"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
        file.close();
        ClientProcess client(service.configFile, dir.filePath(QStringLiteral("demo-data")),
                             {QStringLiteral("connect"), QStringLiteral("7")},
                             {{"XDG_RUNTIME_DIR", privateFolder(QStringLiteral("demo-runtime"))}});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main")), qPrintable(client.all()));
        QVERIFY2(
            client.out.startsWith(QStringLiteral("Engine: demo (a stand-in for sing-box): connections are "
                                                 "real, but traffic is not tunnelled\n")),
            qPrintable(client.all()));
        QVERIFY(
            QTest::qWaitFor([&] { return service.backend.count("POST", "/sessions/start") == 1; }, 10000));
        client.process.terminate();
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process.exitCode(), 0);
        QCOMPARE(service.backend.count("POST", "/sessions/end"), 1);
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

    // unblock on a computer without nftables fails before it waits for anything: it says why and
    // ends, as it must wherever the firewall answers at once.
    void unblockWithoutNftablesSaysWhyAndEnds() {
        if (::geteuid() != 0)
            QSKIP("hides the nft program in a mount namespace of its own, which needs root");
        if (QProcess::execute(QStringLiteral("unshare"),
                              {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
            QSKIP("cannot make a mount namespace here");
        // In its own mount namespace, nft is hidden behind /dev/null (not a program) and off the PATH.
        // The block is this process's own here, not the service's.
        const QString config = dir.filePath(QStringLiteral("unblock.ini"));
        QFile configFile(config);
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        configFile.write("[service]\nname=\n");
        configFile.close();
        const ProgramRun run = runToEnd(
            QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral(
                 "for nft in /usr/sbin/nft /sbin/nft; do [ -e $nft ] && mount --bind /dev/null $nft; "
                 "done; PATH=/nonexistent exec \"$@\""),
             QStringLiteral("sh"), qEnvironmentVariable("MORVANE_CLIENT_BINARY"), QStringLiteral("--config"),
             config, QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("unblock-data")),
             QStringLiteral("unblock")});
        QVERIFY2(run.ended, qPrintable(QStringLiteral("unblock never ended; it printed: ") + run.err));
        QCOMPARE(run.exitCode, CommandLineClient::kBlockNotLifted);
        QCOMPARE(run.err.trimmed(),
                 QStringLiteral(
                     "Could not lift the block: nftables is not installed (the nft program was not found)"));
    }
};

QTEST_GUILESS_MAIN(CliConnectTest)
#include "tst_cli_connect.moc"
