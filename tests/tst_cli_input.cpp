// The command line given bad input: what the backend, the configuration and the data folder hand it
// reaches the terminal and the log only as text, and what it could not save it says.
#include "core/plain_text.h"
#include "support/cli_fixture.h"

#include <QRegularExpression>
#include <sys/stat.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// The first control character of a text printed to a terminal (a line break ends a line and
// counts as none), as its code; -1 when there is none.
int firstControl(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != u'\n' && (u < 0x20 || (u >= 0x7f && u <= 0x9f)))
            return int(u);
    }
    return -1;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class CliInputTest : public CliFixture {
    Q_OBJECT

    void serve(const Json& servers, const Json& notifications) {
        backend->on("GET", "/app/servers", FakeResponse::json(servers));
        backend->on("GET", "/app/notifications",
                    FakeResponse::json({{"success", true}, {"notifications", notifications}}));
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(qEnvironmentVariable("MORVANE_CLIENT_BINARY")));
        backend = std::make_unique<FakeBackend>();
        configFile = writeConfig(backend->baseUrl());
        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-input-1"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-5"}}}}));
        backend->on("GET", "/app/settings", FakeResponse::json({{"success", true}}));
        backend->on("GET", "/user/plan-status",
                    FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", "pro"}}}}));
        for (const char* path : {"/user/presence", "/user/device-sync", "/user/logout"})
            backend->on("POST", path, FakeResponse::json({{"success", true}}));
        backend->on("GET", "/user/notifications",
                    FakeResponse::json({{"success", true}, {"notifications", Json::array()}}));
        serve(catalogue(), Json::array());
    }

    // Text from the backend with escape sequences, a NUL or line breaks: printed as visible
    // escapes, each item on the lines of its own; --json keeps the exact text (JSON escapes it).
    void controlCharactersNeverReachTheTerminal_data() {
        QTest::addColumn<QString>("field"); // server_name, title, message, or login (a failure's message)
        QTest::addColumn<QString>("text");
        QTest::newRow("window title") << "server_name"
                                      << "Tokyo\x1b]0;pwned\x07 1";
        QTest::newRow("hyperlink") << "server_name"
                                   << "\x1b]8;;file:///etc/passwd\x1b\\Click\x1b]8;;\x1b\\";
        QTest::newRow("colour and clear screen") << "title"
                                                 << "\x1b[2J\x1b[31mSession expired";
        QTest::newRow("NUL merges lines") << "server_name" << QStringLiteral("Paris") + QChar(0) + "1";
        QTest::newRow("forged line") << "message"
                                     << "Welcome\nSession expired, re-enter your password:";
        QTest::newRow("C1 CSI") << "server_name" << QStringLiteral("Oslo") + QChar(0x9b) + "2J";
        QTest::newRow("carriage return") << "login"
                                         << "Wrong password\rSession expired, re-enter it:";
    }
    void controlCharactersNeverReachTheTerminal() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        Json servers = catalogue();
        Json notification = {{"id", 3}, {"title", "Hello"}, {"message", "Welcome"}};
        QStringList args;
        if (field == QLatin1String("server_name")) {
            servers["servers"][0]["server_name"] = toStd(text);
            servers["servers"].push_back({{"id", 8}, {"server_name", "Next"}});
            args = {"servers"};
        } else if (field == QLatin1String("login")) {
            backend->on("POST", "/users/login", FakeResponse::json({{"message", toStd(text)}}, 401));
            args = {"login", "a@example.com"};
        } else {
            notification[field.toStdString()] = toStd(text);
            args = {"notifications"};
        }
        serve(servers, Json::array({notification}));
        const QString data = dir.filePath(QStringLiteral("controls-data"));
        const CliRun run = cli(args, "pw\n", {}, data);
        QVERIFY2(firstControl(run.out) < 0 && firstControl(run.err) < 0, qPrintable(run.out + run.err));
        const QString expected = plain::escapeControls(text);
        QVERIFY2((run.out + run.err).contains(expected), qPrintable(run.out + run.err));
        if (field == QLatin1String("server_name")) {
            QCOMPARE(run.out.count(u'\n'), 2);
            QVERIFY(run.out.split(u'\n').at(1).contains(QLatin1String("Next")));
        } else if (field != QLatin1String("login")) {
            QCOMPARE(run.out.count(u'\n'), 2); // the heading and the message
        }

        if (field != QLatin1String("login")) {
            const CliRun asJson = cli(args + QStringList{QStringLiteral("--json")}, {}, {}, data);
            QCOMPARE(asJson.exitCode, 0);
            const Json items = json(asJson);
            QCOMPARE(QString::fromStdString(items[0][field.toStdString()].get<std::string>()), text);
        }
        serve(catalogue(), Json::array());
    }

    // A value holding a line break is still one line of the log, and of the diagnostics built from it.
    void aLogLineIsOneLine() {
        const QString forged = QStringLiteral("2026-01-01T00:00:00.000Z CONNECTION SUCCESS: forged");
        Json servers = catalogue();
        servers["servers"][0]["server_name"] =
            toStd(QStringLiteral("Tokyo\n") + forged + QStringLiteral("\r\n"));
        serve(servers, Json::array());
        const QString data = dir.filePath(QStringLiteral("log-data"));
        QCOMPARE(cli({"servers"}, {}, {}, data).exitCode, 0);
        serve(catalogue(), Json::array());
        const QList<QByteArray> lines = bytesOf(data + QStringLiteral("/logs/morvane-vpn.log")).split('\n');
        QVERIFY(lines.size() > 3);
        int named = 0;
        for (const QByteArray& line : lines) {
            QVERIFY2(!line.startsWith(forged.toUtf8()), line.constData());
            QVERIFY2(!line.contains('\r'), line.constData());
            named += line.contains("Tokyo\\n2026-01-01T00:00:00.000Z CONNECTION SUCCESS: forged\\r\\n");
        }
        QVERIFY(named >= 2); // the server's parse line and its load line
    }

    // Every secret of a backend's full document is masked unless the user asks to see them.
    void configMasksEverySecret() {
        Json endpoint = {
            {"protocol", "vless"},
            {"host", "edge.example.test"},
            {"port", 443},
            {"config",
             {{"inbounds", Json::array()},
              {"outbounds",
               Json::array(
                   {{{"type", "vless"}, {"tag", "v"}, {"uuid", "7d0e4a3c-0000-4000-8000-00000000abcd"}},
                    {{"type", "trojan"}, {"tag", "t"}, {"password", "trojan-pass-3141"}},
                    {{"type", "shadowsocks"},
                     {"tag", "s"},
                     {"method", "2022-blake3-aes-128-gcm"},
                     {"password", "ss-pass-2718"}},
                    {{"type", "wireguard"},
                     {"tag", "w"},
                     {"private_key", "wg-private-1618"},
                     {"peers",
                      Json::array({{{"public_key", "wg-public-0001"}, {"pre_shared_key", "wg-psk-1414"}}})}},
                    {{"type", "hysteria2"},
                     {"tag", "h"},
                     {"obfs", {{"type", "salamander"}, {"password", "obfs-pass-1732"}}}}})}}}};
        Json servers = catalogue();
        servers["servers"].push_back(
            {{"id", 9}, {"server_name", "Full"}, {"endpoints", Json::array({endpoint})}});
        serve(servers, Json::array());
        const QString data = dir.filePath(QStringLiteral("config-data"));
        const QStringList secrets = {"7d0e4a3c",        "trojan-pass-3141", "ss-pass-2718",
                                     "wg-private-1618", "wg-psk-1414",      "obfs-pass-1732"};
        for (const QStringList& args : {QStringList{"config", "9"}, QStringList{"config", "9", "--json"}}) {
            const CliRun run = cli(args, {}, {}, data);
            QCOMPARE(run.exitCode, 0);
            for (const QString& secret : secrets)
                QVERIFY2(!run.out.contains(secret), qPrintable(secret));
            QVERIFY(run.out.contains(QLatin1String("wg-public-0001"))); // not a secret
            QVERIFY(run.out.contains(QLatin1String("2022-blake3-aes-128-gcm")));
        }
        for (const char* option : {"--reveal-secrets", "--reveal-uuid"}) {
            const CliRun run = cli({"config", "9", "--json", option}, {}, {}, data);
            QCOMPARE(run.exitCode, 0);
            for (const QString& secret : secrets)
                QVERIFY2(run.out.contains(secret), qPrintable(secret));
        }
        const QString log = QString::fromUtf8(bytesOf(data + QStringLiteral("/logs/morvane-vpn.log")));
        for (const QString& secret : secrets)
            QVERIFY2(!log.contains(secret), qPrintable(secret));
        serve(catalogue(), Json::array());
    }

    // The configuration is refused with exit 2 and the reason, and nothing of a refused URL is shown.
    void badConfigurationExitsTwo_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("message");
        QTest::newRow("password in base_url")
            << QByteArray("[backend]\nbase_url=https://ann:hunter2-secret@api.example.com\n")
            << "user name or password";
        QTest::newRow("query in base_url")
            << QByteArray("[backend]\nbase_url=https://api.example.com/api?token=abc-secret\n") << "query";
        QTest::newRow("fragment in base_url")
            << QByteArray("[backend]\nbase_url=https://api.example.com/api#frag-secret\n") << "fragment";
        QTest::newRow("key without =")
            << QByteArray("[backend]\nbase_url\n") << "line 2: a key without \"=\"";
        QTest::newRow("random bytes")
            << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe", 18) << "not a valid INI file";
    }
    void badConfigurationExitsTwo() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("bad-%1.ini").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        const int before = int(backend->requests().size());
        const QString data = dir.filePath(QStringLiteral("bad-config-data"));
        const CliRun run = cli({"status"}, {}, path, data);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("secret")), qPrintable(run.err));
        QCOMPARE(int(backend->requests().size()), before);
        QVERIFY(!QFile::exists(data)); // refused before anything was made
    }

    // A folder the user gave keeps its mode; one that others can write, or a link in place of the
    // log or the preferences, is refused before anything is written.
    void dataFolderIsTheUsers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing 0755 folder") << "0755" << 0 << QString();
        QTest::newRow("missing folder is made 0700") << "missing" << 0 << QString();
        QTest::newRow("folder others can write") << "0777" << 2 << "can be written by other users";
        QTest::newRow("sticky shared folder like /tmp") << "1777" << 2 << "can be written by other users";
        QTest::newRow("symlinked log") << "log-link" << 2 << "symbolic link";
        QTest::newRow("symlinked logs folder") << "logs-link" << 2 << "symbolic link";
        QTest::newRow("symlinked preferences") << "preferences-link" << 2 << "symbolic link";
    }
    void dataFolderIsTheUsers() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString data = dir.filePath(QStringLiteral("folder-") + kind);
        const QString target = dir.filePath(QStringLiteral("target-") + kind);
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        if (kind != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(data));
            const bool numeric = kind.at(0).isDigit();
            QVERIFY(::chmod(QFile::encodeName(data).constData(),
                            numeric ? mode_t(kind.toInt(nullptr, 8)) : 0700) == 0);
        }
        if (kind == QLatin1String("log-link")) {
            QVERIFY(QDir().mkpath(data + QStringLiteral("/logs")));
            QVERIFY(QFile::link(target, data + QStringLiteral("/logs/morvane-vpn.log")));
        } else if (kind == QLatin1String("logs-link")) {
            const QString logs = dir.filePath(QStringLiteral("other-logs"));
            QVERIFY(QDir().mkpath(logs));
            QVERIFY(QFile::link(logs, data + QStringLiteral("/logs")));
        } else if (kind == QLatin1String("preferences-link")) {
            QVERIFY(QFile::link(target, data + QStringLiteral("/preferences.ini")));
        }
        const CliRun run = cli({"status"}, {}, {}, data);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY2(run.err.contains(message) && run.err.contains(data), qPrintable(run.err));
            QCOMPARE(run.err.count(u'\n'), 1);
        }
        QCOMPARE(bytesOf(target), QByteArray()); // nothing written through a link
        if (kind == QLatin1String("missing"))
            QCOMPARE(modeOf(data), 0700);
        else if (kind.at(0).isDigit())
            QCOMPARE(modeOf(data), kind.toInt(nullptr, 8)); // never changed
    }

    // A read-only data folder, and a disk that fills up before a logout is saved: the command says
    // so, names the folder, and does not pretend (exit 2 at the start, 1 for the operation).
    void savesThatFailAreSaid() {
        const QString mount = dir.filePath(QStringLiteral("small-disk"));
        QVERIFY(QDir().mkpath(mount));
        const QString data = mount + QStringLiteral("/data");
        const QString client = qEnvironmentVariable("MORVANE_CLIENT_BINARY");
        // A namespace of its own for the small disks, so that nothing is mounted for anyone else.
        const QString script = QStringLiteral(
            "set -u\n"
            "mount -t tmpfs -o size=256k,mode=0700 tmpfs \"$1\" || exit 99\n"
            "mkdir -m 0700 \"$1/data\"\n"
            "mount -o remount,ro \"$1\"\n"
            "\"$2\" --config \"$3\" --data-dir \"$1/data\" status; echo \"read-only=$?\"\n"
            "mount -o remount,rw \"$1\"\n"
            "\"$2\" --config \"$3\" --data-dir \"$1/data\" status >/dev/null; echo \"first=$?\"\n"
            "cp \"$1/data/preferences.ini\" \"$1/before.ini\"\n"
            "dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null; sync\n"
            "\"$2\" --config \"$3\" --data-dir \"$1/data\" logout; echo \"full=$?\"\n"
            "cmp -s \"$1/data/preferences.ini\" \"$1/before.ini\"; echo \"unchanged=$?\"\n");
        QProcess shell;
        shell.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                     QStringLiteral("sh"), mount, client, configFile});
        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-input-2"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-6"}}}}));
        QVERIFY(QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 60000));
        const QString out = textOf(shell.readAllStandardOutput());
        const QString err = textOf(shell.readAllStandardError());
        if (shell.exitCode() == 99 || !out.contains(QLatin1String("read-only=")))
            QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + err));
        QVERIFY2(out.contains(QLatin1String("read-only=2")), qPrintable(out + err));
        QVERIFY2(
            err.contains(QStringLiteral("The data folder ") + data + QStringLiteral(" cannot be written")),
            qPrintable(err));
        QVERIFY2(out.contains(QLatin1String("first=0")), qPrintable(out + err));
        QVERIFY2(out.contains(QLatin1String("full=1")), qPrintable(out + err));
        QVERIFY2(err.contains(QStringLiteral("Could not save the preferences in ") + data), qPrintable(err));
        QVERIFY2(out.contains(QLatin1String("unchanged=0")), qPrintable(out + err));
        backend->on("POST", "/users/guest-login",
                    FakeResponse::json({{"success", true},
                                        {"token", "guest-token-input-1"},
                                        {"user", {{"type", "guest"}, {"guest_id", "g-5"}}}}));
    }
};

QTEST_GUILESS_MAIN(CliInputTest)
#include "tst_cli_input.moc"
