#include "core/logger.h"
#include "platform/linux/singbox_platform_linux.h"
#include "services/api_client.h"
#include "services/singbox_config_builder.h"
#include "services/vpn_engine_service.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// Plays the credential: connectsChecksHealthAndStops looks for it in the captured log lines and
// fails if one contains it.
const char* const kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
const char* const kPublicKey = "O5TFLSKvG23HqiBi-nm_idrdkZ2ZGpq6-QyDG5rMgBQ"; // 32 bytes, base64url
const QString kHost = QStringLiteral("nl1.example.net");
constexpr int kSilent = -1; // a probe that never answers

// A configuration map as the endpoint of a catalogue server gives it.
Json endpointMap() {
    // Builds a new map at each call, so a test can change one member, such as "flow" or "network",
    // without touching what other tests or the Stray processes use.
    return {{"host", toStd(kHost)},
            {"ip", "203.0.113.7"},
            {"port", 443},
            {"label", "NL 1"},
            {"uuid", kUuid},
            {"flow", "xtls-rprx-vision"},
            {"network", "tcp"},
            {"security", "reality"},
            {"sni", "www.microsoft.com"},
            {"publicKey", kPublicKey},
            {"shortId", "0123abcd"},
            {"fingerprint", "chrome"},
            {"spiderX", "/"},
            {"fragment_enabled", false},
            {"fragment_length", nullptr},
            {"fragment_interval", nullptr},
            {"fragment_packets", nullptr}};
}

QString singboxStandin() {
    return standin(QStringLiteral("sing-box"));
}

// Alive and not a zombie waiting for a parent that will never reap it.
bool alive(qint64 pid) {
    // The proc entry disappears once a process has been reaped, so a failed open means it is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // state letter is counted from the last one. In "1234 (sing-box) Z 1" that is index 14 and the
    // state is at 16. Empty text gives -1, which counts as not alive.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

int mode(const QString& path) {
    struct stat info {};
    // lstat looks at a symbolic link itself and not at its target. The mask drops the file type
    // bits but keeps set-id and sticky bits, so comparing with 0700 fails if one of those is set
    // too. A path that cannot be examined gives -1, which equals no mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Everything one engine needs, in a private temporary folder, with the probes on a loopback backend.
struct Rig {
    // Members are built in this order and destroyed in reverse. The API client needs the backend's
    // address and the clock, and the engine is given the logger, clock, API client and platform.
    // Being last, the engine goes first, and the folder is deleted after everything that works in
    // it.
    QTemporaryDir dir;
    FakeClock clock;
    Logger logger{clock};
    FakeBackend backend;
    ApiClient api{backend.baseUrl(), clock};
    std::unique_ptr<LinuxSingboxPlatform> platform;
    std::unique_ptr<VpnEngineService> engine;

    explicit Rig(QString configuredPath = singboxStandin()) {
        logger.setCapture(true);
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        // The options are, in order, the configured executable, the folder under which the
        // configuration folder is made, the program folder and the working folder.
        platform = std::make_unique<LinuxSingboxPlatform>(SingboxPlatformOptions{
            std::move(configuredPath), dir.path(), dir.filePath(QStringLiteral("program")),
            dir.filePath(QStringLiteral("work"))});
        engine = std::make_unique<VpnEngineService>(logger, clock, api, *platform,
                                                    QStringList{probe(1), probe(2)});
        // With this answer a connect passes on its first probe. Tests of other outcomes register
        // their own answers after construction.
        backend.on("GET", QStringLiteral("/generate_204"), FakeResponse::text({}, 204));
    }

    QString probe(int n) const {
        return backend.baseUrl() + (n == 1 ? QStringLiteral("/generate_204") : QStringLiteral("/probe2"));
    }
    QString configPath() const { return platform->configPath(); }
    bool logged(const QString& part) const {
        for (const QString& line : logger.captured())
            if (line.contains(part))
                return true;
        return false;
    }
    bool waitLogged(const QString& part) const {
        // The 10 s are real time, during which events are handled; the fake clock stands still
        // meanwhile.
        return QTest::qWaitFor([&] { return logged(part); }, 10000);
    }
    qint64 loggedPid(const QString& prefix) const {
        const QStringList lines = logger.capturedStartingWith(prefix);
        // Takes the newest matching line and reads all that follows the prefix as a number, so the
        // pid has to end the line: further text would give 0. No matching line gives -1.
        return lines.isEmpty() ? -1 : lines.last().mid(prefix.size()).toLongLong();
    }

    std::shared_ptr<Pending<bool>> startConnect(Json map = endpointMap(),
                                                QString protocol = QStringLiteral("vless")) {
        // Returns without touching the clock, so a caller can look at the state before the start
        // wait has passed.
        return start(engine->connect(std::move(map), kHost, 443, std::move(protocol)));
    }

    // Connects and runs the 3 s wait once sing-box is up; the outcome of the whole connect.
    std::optional<bool> connect(Json map = endpointMap(), QString protocol = QStringLiteral("vless")) {
        auto pending = startConnect(std::move(map), std::move(protocol));
        // The log is searched from the last clear on. A second connect on the same rig therefore
        // needs clearCaptured() first, or the line of the earlier process would satisfy this wait
        // too soon.
        const auto up = [&] { return engine->isRunning() && logged(QStringLiteral("sing-box started")); };
        // A connect that fails before a process runs finishes without the clock, so being done
        // also ends the wait. An empty result means the connect hung, which a plain false could
        // not be told from.
        if (!QTest::qWaitFor([&] { return up() || pending->done; }, 10000))
            return std::nullopt;
        clock.advance(VpnEngineService::kStartWait);
        if (!pending->wait())
            return std::nullopt;
        return pending->value;
    }

    bool disconnect() {
        auto pending = start(engine->disconnect());
        // True means that the stop finished in time; whether the process and its file are gone is
        // for the test to check.
        return pending->wait();
    }
};

// A sing-box this client did not start: left over from an earlier run, or another program's.
class Stray {
public:
    explicit Stray(const QString& configPath, Logger& logger) {
        QDir().mkpath(QFileInfo(configPath).absolutePath());
        QFile file(configPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(SingboxConfigBuilder::buildVlessRealityConfig(endpointMap(), logger).toUtf8());
        // Closing writes out the buffered bytes before sing-box opens the file.
        file.close();
        m_process.start(singboxStandin(), {QStringLiteral("run"), QStringLiteral("-c"), configPath});
    }
    ~Stray() {
        m_process.kill();
        // Waiting after the kill reaps the process before the QProcess member is destroyed, so it
        // does not outlive the test.
        m_process.waitForFinished();
    }
    bool waitStarted() {
        return QTest::qWaitFor(
            [&] {
                // The output is collected across polls because the text looked for may arrive
                // split over two reads.
                m_output += m_process.readAllStandardOutput();
                return m_output.contains("sing-box started");
            },
            10000);
    }
    // QProcess learns of an exit while events are handled, so after a sweep the tests poll this
    // with QTRY_VERIFY instead of asking once.
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Sets an environment variable for what starts while it lives.
class ScopedEnv {
public:
    // A process copies the environment when it is started, so the object has to live until then
    // and no longer. The name is kept as a pointer and must outlive the object, as a string
    // literal does. m_had tells a variable that was unset from one that was empty, so the
    // destructor restores the right one of the two.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

// Each test slot that needs an engine builds its own Rig, so tests share no folder, log or clock.
// A slot ending in _data supplies the rows for the slot of the same name.
class VpnEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo(singboxStandin()).isExecutable(), qPrintable(singboxStandin())); }

    void connectsChecksHealthAndStops() {
        Rig rig;
        // Spy and handler are in place before the connect, so they record the whole life of the
        // process: one change when it starts, one when it stops, and no unexpected exit.
        QSignalSpy runningChanged(rig.engine.get(), &VpnEngineService::runningChanged);
        QList<int> unexpectedExits;
        rig.engine->setUnexpectedExitHandler([&](int code) { unexpectedExits.append(code); });
        rig.engine->initialize();
        QCOMPARE(rig.connect(), std::optional(true));
        QVERIFY(rig.engine->isRunning());
        QCOMPARE(rig.engine->engineLastError(), QString());
        QCOMPARE(rig.engine->engineConfigPath(), rig.configPath());
        // The 204 of the first probe settles the health check, so the second address is not asked.
        QCOMPARE(rig.backend.count("GET", QStringLiteral("/generate_204")), 1);
        QCOMPARE(rig.backend.count("GET", QStringLiteral("/probe2")), 0);

        // The credential sits owner-only, in an owner-only folder.
        QCOMPARE(mode(rig.platform->configFolder()), 0700);
        QCOMPARE(mode(rig.configPath()), 0600);

        // Copied before the configuration is built once more below, so that nothing this extra
        // build may log gets into the comparison.
        const QStringList lines = rig.logger.captured();
        // size() counts UTF-16 units, which equals the number of UTF-8 bytes because the
        // endpoint's values are plain ASCII.
        const int configBytes =
            SingboxConfigBuilder::buildVlessRealityConfig(endpointMap(), rig.logger).size();
        // These are the beginnings of lines, in the order they must appear. "stopped" comes before
        // the executable is found because a connect first performs a stop, even with nothing
        // running.
        const QStringList expected = {
            QStringLiteral("VPN Engine initialized"),
            QStringLiteral("CONNECTION START: engine connect vless://nl1.example.net:443"),
            QStringLiteral("CONNECTION START: native start host=nl1.example.net port=443 configBytes=%1")
                .arg(configBytes),
            QStringLiteral("WINDOWS SING-BOX: stopped"),
            QStringLiteral("WINDOWS SING-BOX: found executable ") + singboxStandin(),
            QStringLiteral("WINDOWS SING-BOX: starting %1 -c %2").arg(singboxStandin(), rig.configPath()),
            QStringLiteral("SING-BOX OUT: INFO[0000] inbound/tun[tun-in]: started at morvane0"),
            QStringLiteral("CONNECTION SUCCESS: Windows sing-box health check passed")};
        int at = 0;
        // One pass checks the order: a line that begins with the awaited text moves on to the next
        // one, and others are passed over. Lines A, x, B against A, B end with at = 2, while B, A
        // stop at 1, and the message then names B as missing.
        for (const QString& line : lines)
            if (at < expected.size() && line.startsWith(expected[at]))
                ++at;
        QVERIFY2(at == expected.size(),
                 qPrintable(QStringLiteral("missing or out of order: ") + expected.value(at) +
                            QStringLiteral("\n") + lines.join(QLatin1Char('\n'))));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String(kUuid)), qPrintable(line));

        // A stop asks sing-box to end and does not have to wait out the 3 s.
        QVERIFY(rig.disconnect());
        QVERIFY(!rig.engine->isRunning());
        QVERIFY(rig.waitLogged(QStringLiteral("WINDOWS SING-BOX: exited code=0")));
        QVERIFY(!QFile::exists(rig.configPath()));
        QCOMPARE(rig.engine->engineConfigPath(), QString());
        QCOMPARE(rig.logger.captured().last(), QStringLiteral("WINDOWS SING-BOX: stopped"));
        QCOMPARE(runningChanged.count(), 2);
        QCOMPARE(unexpectedExits, QList<int>{}); // a stop is no surprise
    }

    void healthCheck_data() {
        // In these rows a status below 400 passes and ends the check, while 400 or more, or
        // silence, moves on to the second probe. Where the first passes, the second is set to 500,
        // so a check that wrongly relied on it would fail.
        QTest::addColumn<int>("first"); // status of the first probe, or kSilent
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<int>("secondAsked");
        QTest::newRow("204") << 204 << 500 << true << 0;
        QTest::newRow("301 is not followed and passes") << 301 << 500 << true << 0;
        QTest::newRow("404 then 200") << 404 << 200 << true << 1;
        QTest::newRow("no answer then 204") << kSilent << 204 << true << 1;
        QTest::newRow("404 then no answer") << 404 << kSilent << false << 1;
        QTest::newRow("500 then 404") << 500 << 404 << false << 1;
    }
    void healthCheck() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, passes);
        QFETCH(int, secondAsked);
        Rig rig;
        // The redirect leads to an address that answers 500. Following it would turn the pass into
        // a failure and would also show in the request count for /elsewhere.
        const auto answer = [&rig](int status) {
            FakeResponse response =
                status == kSilent ? FakeResponse::silent() : FakeResponse::text({}, status);
            if (status == 301)
                response.headers = {
                    {"Location", (rig.backend.baseUrl() + QStringLiteral("/elsewhere")).toUtf8()}};
            return response;
        };
        // Registered after the 204 that Rig set for the same path; the rows count on this later
        // answer being served.
        rig.backend.on("GET", QStringLiteral("/generate_204"), answer(first));
        rig.backend.on("GET", QStringLiteral("/probe2"), answer(second));
        rig.backend.on("GET", QStringLiteral("/elsewhere"), FakeResponse::text({}, 500));

        // A sing-box left behind by an earlier run: the failure's sweep ends it, success leaves it.
        Stray leftover(rig.configPath(), rig.logger);
        QVERIFY(leftover.waitStarted());

        // When the health check is to fail, sing-box never comes up: the process runs but says nothing.
        std::shared_ptr<Pending<bool>> pending;
        {
            // The variable has to last until the process has been started, hence the wait inside
            // the block.
            ScopedEnv stall("MORVANE_SINGBOX_STALL", passes ? "0" : "1");
            pending = rig.startConnect();
            QVERIFY(QTest::qWaitFor([&] { return rig.engine->isRunning() || pending->done; }));
        }
        rig.clock.advance(VpnEngineService::kStartWait);
        // Drives the clock through each probe that stays silent. The request must have arrived
        // before the clock moves, since the timeout runs from the asking. One millisecond short of
        // the limit the connect is still open, and the last one ends that probe. For "404 then no
        // answer", probe 1 is skipped and the clock moves 3999 ms and then 1 ms for probe 2.
        for (int probe = 1; probe <= 2 && !pending->done; ++probe) {
            const QString path = probe == 1 ? QStringLiteral("/generate_204") : QStringLiteral("/probe2");
            if ((probe == 1 ? first : second) != kSilent)
                continue;
            QVERIFY(QTest::qWaitFor([&] { return rig.backend.count("GET", path) == 1; }));
            rig.clock.advance(VpnEngineService::kProbeTimeout - 1ms);
            QVERIFY(!pending->done);
            rig.clock.advance(1ms);
        }
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, passes);
        QCOMPARE(rig.backend.count("GET", QStringLiteral("/probe2")), secondAsked);
        QCOMPARE(rig.backend.count("GET", QStringLiteral("/elsewhere")), 0);
        // A timeout is logged if the first probe was silent, or if it failed with a status and the
        // second was silent. Since kSilent is -1, the comparison with 400 does not cover a silent
        // first probe; the left side does.
        QCOMPARE(rig.logged(QStringLiteral("VPN health check error: TimeoutException after 4 s")),
                 first == kSilent || (first >= 400 && second == kSilent));

        if (passes) {
            QVERIFY(rig.engine->isRunning());
            QVERIFY(leftover.running());
        } else {
            const QString reason = QStringLiteral(
                "sing-box started but internet health check failed for vless://nl1.example.net:443");
            QCOMPARE(rig.engine->engineLastError(), reason);
            QVERIFY(rig.logged(QStringLiteral("CONNECTION FAILURE: ") + reason));
            QVERIFY(!rig.engine->isRunning());
            QVERIFY(rig.logged(QStringLiteral("WINDOWS SING-BOX: stopping pid=")));
            QVERIFY(!QFile::exists(rig.configPath()));
            QTRY_VERIFY(!leftover.running());
        }
    }

    void rejectedConfigurationExitsImmediately() {
        Rig rig;
        // Runs on the rig's own configuration path and so is a target for the sweep, while the
        // process below runs on a different file and is not.
        Stray leftover(rig.configPath(), rig.logger);
        Stray another(rig.dir.filePath(QStringLiteral("other/sing-box-config.json")), rig.logger);
        QVERIFY(leftover.waitStarted());
        QVERIFY(another.waitStarted());

        Json map = endpointMap();
        map["flow"] = "xtls-rprx-direct";
        auto pending = rig.startConnect(map);
        QVERIFY(rig.waitLogged(QStringLiteral("WINDOWS SING-BOX: exited code=1")));
        QVERIFY(rig.logged(QStringLiteral("SING-BOX ERR: FATAL[0000] ")));
        // The exit is logged as soon as it happens, but the connect gives its answer when the
        // start wait is over, so the clock still has to be advanced.
        QVERIFY(!pending->done);
        rig.clock.advance(VpnEngineService::kStartWait);
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        // On Linux the reason is sing-box's own: its exit code and its last error line.
        const QString reason =
            QStringLiteral("sing-box exited immediately (exit code 1): FATAL[0000] create service: "
                           "initialize outbound[0]: unsupported flow: xtls-rprx-direct");
        QCOMPARE(rig.engine->engineLastError(), reason);
        QCOMPARE(rig.logger.captured().last(), QStringLiteral("CONNECTION FAILURE: ") + reason);
        QCOMPARE(rig.backend.count("GET", QStringLiteral("/generate_204")), 0);
        // Unlike a failed health check, an immediate exit does not sweep, so the leftover process
        // is still there until the disconnect below.
        QVERIFY(leftover.running());

        // The file stays until the next stop; with no process the stop still removes it and sweeps,
        // and the sweep ends only sing-box processes that run this client's configuration.
        QVERIFY(QFile::exists(rig.configPath()));
        QVERIFY(!rig.engine->isRunning());
        QVERIFY(rig.disconnect());
        QVERIFY(!QFile::exists(rig.configPath()));
        QTRY_VERIFY(!leftover.running());
        QVERIFY(another.running());
    }

    // An exit without an error line gives the exit code and points at the log, which holds every
    // line sing-box printed, also the last ones before it ended.
    void exitWithoutAnErrorLineGivesTheCode() {
        Rig rig;
        // The lambda confines both variables to the start: they are put back when it returns. The
        // test thus relies on startConnect having started the process by then.
        auto pending = [&] {
            ScopedEnv exitAtOnce("MORVANE_SINGBOX_EXIT_AFTER_MS", "0");
            ScopedEnv code("MORVANE_SINGBOX_EXIT_CODE", "3");
            return rig.startConnect();
        }();
        QVERIFY(rig.waitLogged(QStringLiteral("WINDOWS SING-BOX: exited code=3")));
        rig.clock.advance(VpnEngineService::kStartWait);
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        QCOMPARE(rig.engine->engineLastError(),
                 QStringLiteral("sing-box exited immediately (exit code 3); its output is in the log"));
        const QStringList lines = rig.logger.captured();
        const auto out = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("SING-BOX OUT: ")) &&
                   line.contains(QStringLiteral("exiting early"));
        });
        // Both iterators point into the same copied list, so comparing them compares positions in
        // the log: the last output has to be read and logged before the exit is.
        const auto exited =
            std::find(lines.begin(), lines.end(), QStringLiteral("WINDOWS SING-BOX: exited code=3"));
        QVERIFY(out != lines.end());
        QVERIFY(out < exited);
    }

    // The error line is found in output as sing-box writes it: in chunks, with time stamps or
    // colours, on either channel; the last one wins.
    void lastErrorLineOfTheOutput_data() {
        QTest::addColumn<QStringList>("chunks"); // "out:" or "err:" and the text
        QTest::addColumn<QString>("expected");
        QTest::newRow("one fatal line")
            << QStringList{"err:FATAL[0000] decode config: x\n"} << "FATAL[0000] decode config: x";
        // Text is joined within a channel until a newline completes the line, so "FAT" and
        // "AL[0000] start service: y" become one line.
        QTest::newRow("split over chunks")
            << QStringList{"err:FAT", "err:AL[0000] start service: y", "err:\n"}
            << "FATAL[0000] start service: y";
        // The expected text begins at the level word: the time stamp before it and the colour
        // codes around it are dropped.
        QTest::newRow("time stamp and colour")
            << QStringList{"out:+0000 2026-01-01 00:00:00 \x1b[31mERROR\x1b[0m[0001] dns: lookup failed\n"}
            << "ERROR[0001] dns: lookup failed";
        // The later line wins although it comes on the other channel, an INFO line in between
        // changes nothing, and the carriage return is not part of the result.
        QTest::newRow("the last error line wins")
            << QStringList{"err:ERROR[0000] first\nINFO[0000] between\n", "out:FATAL[0002] last\r\n"}
            << "FATAL[0002] last";
        QTest::newRow("unfinished last line")
            << QStringList{"err:FATAL[0000] no newline"} << "FATAL[0000] no newline";
        // A warning does not count as an error line, and without one the result is empty, the case
        // in which the engine points at the log.
        QTest::newRow("no error line")
            << QStringList{"out:INFO[0000] started\n", "err:WARN[0000] slow\n"} << "";
    }
    void lastErrorLineOfTheOutput() {
        QFETCH(QStringList, chunks);
        QFETCH(QString, expected);
        SingboxOutput output;
        for (const QString& chunk : chunks)
            output.take(chunk.startsWith(QStringLiteral("err:")) ? SingboxOutput::Channel::Err
                                                                 : SingboxOutput::Channel::Out,
                        chunk.mid(4));
        // Tells the parser that no more output follows, so that a last line without a newline is
        // still considered.
        output.finish();
        QCOMPARE(output.lastErrorLine(), expected);
    }

    void secondConnectStopsTheFirstWithoutSweeping() {
        Rig rig;
        Stray leftover(rig.configPath(), rig.logger);
        QVERIFY(leftover.waitStarted());
        QCOMPARE(rig.connect(), std::optional(true));
        // Both processes run the same configuration path, so the search finds both; taking out the
        // leftover's pid leaves the one the engine started.
        QList<qint64> ours = LinuxSingboxPlatform::processesRunning(rig.configPath());
        ours.removeAll(leftover.pid());
        QCOMPARE(ours.size(), 1);
        const qint64 first = ours.first();

        // Makes the next connect wait for the new process's own start line and lets loggedPid and
        // the exit check see just what the second connect logs.
        rig.logger.clearCaptured();
        Json map = endpointMap();
        map["network"] = "ws";
        QCOMPARE(rig.connect(map), std::optional(true));
        QCOMPARE(rig.loggedPid(QStringLiteral("WINDOWS SING-BOX: stopping pid=")), first);
        QVERIFY(rig.logged(QStringLiteral("WINDOWS SING-BOX: exited code=0")));
        QTRY_VERIFY(!alive(first));
        QVERIFY(rig.engine->isRunning());
        QVERIFY(leftover.running());
        // A stop deletes the file at this very path, so the second connect has to finish stopping
        // the first process before it writes the new configuration.
        QVERIFY(QFile::exists(rig.configPath()));
        QVERIFY(rig.disconnect());
    }

    void singboxIgnoringTerminateIsKilledAfterThreeSeconds() {
        Rig rig;
        {
            // Needed while the process starts; once running, it keeps its own copy of the
            // environment, so the later stop still meets a process that ignores the signal.
            ScopedEnv ignore("MORVANE_SINGBOX_IGNORE_TERM", "1");
            QCOMPARE(rig.connect(), std::optional(true));
        }
        auto stopping = start(rig.engine->disconnect());
        // This line proves that the request to end has arrived and was ignored. Moving the clock
        // earlier could kill the process before it had shown that.
        QVERIFY(rig.waitLogged(QStringLiteral("SING-BOX OUT: WARN[0000] received terminated, ignoring")));
        const qint64 pid = rig.loggedPid(QStringLiteral("WINDOWS SING-BOX: stopping pid="));
        QVERIFY(alive(pid));
        // One millisecond before the limit the process must still live and the stop still be open;
        // the next millisecond brings the kill.
        rig.clock.advance(VpnEngineService::kStopWait - 1ms);
        QVERIFY(!stopping->done);
        QVERIFY(alive(pid));
        rig.clock.advance(1ms);
        QVERIFY(stopping->wait());
        QTRY_VERIFY(!alive(pid));
        // 9 is the number of SIGKILL, reported here as the exit code of a process ended by that
        // signal.
        QVERIFY(rig.waitLogged(QStringLiteral("WINDOWS SING-BOX: exited code=9")));
        QVERIFY(!QFile::exists(rig.configPath()));
    }

    void singboxEndingByItselfIsNoticed() {
        Rig rig;
        {
            ScopedEnv exitSoon("MORVANE_SINGBOX_EXIT_AFTER_MS", "1500");
            QCOMPARE(rig.connect(), std::optional(true));
        }
        QSignalSpy runningChanged(rig.engine.get(), &VpnEngineService::runningChanged);
        QList<int> unexpectedExits;
        rig.engine->setUnexpectedExitHandler([&](int code) {
            // A failed check leaves just this lambda, so the code is not appended and the
            // comparison of the list below fails as well.
            QVERIFY(!rig.engine->isRunning()); // already gone when the handler hears of it
            unexpectedExits.append(code);
        });
        QVERIFY(runningChanged.wait(10000));
        QVERIFY(!rig.engine->isRunning());
        QVERIFY(rig.logged(QStringLiteral("WINDOWS SING-BOX: exited code=1")));
        QCOMPARE(unexpectedExits, QList<int>{1});
        QVERIFY(QFile::exists(rig.configPath())); // removed by the next stop
    }

    void fullDocumentFromTheBackendRuns() {
        Rig rig;
        // The backend's own document, without a direct outbound; the endpoint's members around it.
        Json map = Json::parse(QStringLiteral(R"({
            "log": {"level": "info"},
            "dns": {"servers": [{"tag": "remote", "type": "https", "server": "1.1.1.1", "detour": "proxy"}],
                    "final": "remote"},
            "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "morvane0",
                          "address": ["172.19.0.1/30"], "auto_route": true}],
            "outbounds": [{"type": "vless", "tag": "proxy", "server": "nl1.example.net", "server_port": 443,
                           "uuid": "%1", "flow": "xtls-rprx-vision",
                           "tls": {"enabled": true, "server_name": "www.microsoft.com",
                                   "utls": {"enabled": true, "fingerprint": "chrome"},
                                   "reality": {"enabled": true, "public_key": "%2", "short_id": "0123abcd"}}}],
            "route": {"rules": [{"port": 53, "action": "hijack-dns"}], "final": "proxy"}
        })")
                                   .arg(QLatin1String(kUuid), QLatin1String(kPublicKey))
                                   .toStdString());
        // Held in a variable because items() refers to the object it is called on, and a temporary
        // would be gone before the loop runs. The endpoint's names differ from the document's
        // top-level ones, so the copy overwrites nothing.
        const Json endpoint = endpointMap();
        for (const auto& [key, value] : endpoint.items())
            map[key] = value;

        // Full mode does not depend on the protocol.
        QCOMPARE(rig.connect(map, QStringLiteral("VLESS")), std::optional(true));
        // The upper-case protocol is refused for a plain endpoint map, as
        // unsupportedProtocolStartsNothing shows; the complete document is what makes it work
        // here.
        QVERIFY(rig.logged(QStringLiteral("SINGBOX CONFIG: using full config from API")));
        QVERIFY(!rig.logged(QStringLiteral("SINGBOX CONFIG JSON")));
        QVERIFY(!rig.logged(QStringLiteral("FATAL")));
        QVERIFY(rig.disconnect());
    }

    void unsupportedProtocolStartsNothing() {
        Rig rig;
        auto pending = rig.startConnect(endpointMap(), QStringLiteral("VLESS"));
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        QCOMPARE(rig.engine->engineLastError(), QStringLiteral("Unsupported protocol VLESS"));
        QCOMPARE(rig.logger.captured().last(),
                 QStringLiteral("CONNECTION FAILURE: Unsupported protocol VLESS"));
        // Not even a "stopped" line may appear: the protocol is refused before the stop that
        // begins an ordinary connect, and before the configuration folder is created.
        QVERIFY(!rig.logged(QStringLiteral("WINDOWS SING-BOX")));
        QVERIFY(!QFile::exists(rig.platform->configFolder()));
    }

    void executableSearch_data() {
        QTest::addColumn<QStringList>("placed"); // folders under the rig that hold a sing-box
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("found"); // empty: none
        // With a configured path the "found" column is not used; the sing-box in the program
        // folder must lose to the configured one.
        QTest::newRow("configured path first") << QStringList{QStringLiteral("program")} << true << QString();
        QTest::newRow("program folder before working folder")
            << QStringList{QStringLiteral("program/windows"), QStringLiteral("work")} << false
            << QStringLiteral("program/windows");
        QTest::newRow("packaged assets") << QStringList{QStringLiteral("program/data/assets/windows")}
                                         << false << QStringLiteral("program/data/assets/windows");
        // Wherever the program was started from is never searched: anyone may put a file there.
        QTest::newRow("working folder assets")
            << QStringList{QStringLiteral("work/assets/windows"), QStringLiteral("work")} << false
            << QString();
        QTest::newRow("working folder") << QStringList{QStringLiteral("work")} << false << QString();
        QTest::newRow("PATH last") << QStringList{QStringLiteral("bin")} << false << QStringLiteral("bin");
        QTest::newRow("nowhere") << QStringList{} << false << QString();
    }
    void executableSearch() {
        QFETCH(QStringList, placed);
        QFETCH(bool, configured);
        QFETCH(QString, found);
        QTemporaryDir holder;
        // PATH is reduced to one folder of the test's own, so a sing-box installed on the machine
        // cannot be found by accident. It stays in force to the end of the test, because the
        // search takes place during the connect.
        ScopedEnv path("PATH", QFile::encodeName(holder.filePath(QStringLiteral("bin"))));
        Rig rig(configured ? singboxStandin() : QString());
        for (const QString& folder : placed) {
            const QString root = folder == QLatin1String("bin") ? holder.path() : rig.dir.path();
            QDir(root).mkpath(folder);
            // The links carry the name sing-box, and the log must show the link's path, not its
            // target's; that is how the test tells which folder was chosen.
            QVERIFY(QFile::link(singboxStandin(), root + QLatin1Char('/') + folder + QStringLiteral("/sing-box")));
        }
        const QString expected = configured ? singboxStandin()
                                 : found.isEmpty()
                                     ? QString()
                                     : (found == QLatin1String("bin") ? holder.path() : rig.dir.path()) +
                                           QLatin1Char('/') + found + QStringLiteral("/sing-box");

        auto pending = rig.startConnect();
        if (expected.isEmpty()) {
            QVERIFY(pending->wait());
            QCOMPARE(*pending->value, false);
            QVERIFY(rig.engine->engineLastError().startsWith(
                QStringLiteral("sing-box not found. Put sing-box in ")));
            const QStringList candidates = rig.platform->executableCandidates();
            // The list holds the fixed places, and the working folder must not be among them. The
            // error message and the log line are built from the same list.
            QCOMPARE(candidates.size(), 3);
            for (const QString& candidate : candidates)
                QVERIFY2(!candidate.contains(QLatin1String("/work/")), qPrintable(candidate));
            QVERIFY(rig.logged(QStringLiteral("WINDOWS SING-BOX: executable not found in [") +
                               candidates.join(QStringLiteral(", ")) + QLatin1Char(']')));
            return;
        }
        QVERIFY(rig.waitLogged(QStringLiteral("WINDOWS SING-BOX: starting ")));
        QCOMPARE(rig.logger.capturedStartingWith(QStringLiteral("WINDOWS SING-BOX: found executable ")),
                 QStringList{QStringLiteral("WINDOWS SING-BOX: found executable ") + expected});
        QVERIFY(QTest::qWaitFor([&] { return rig.engine->isRunning() || pending->done; }));
        rig.clock.advance(VpnEngineService::kStartWait);
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, true);
        QVERIFY(rig.disconnect());
    }

    void configuredPathThatIsMissingIsRefused() {
        Rig rig(QStringLiteral("/nonexistent-morvane/sing-box"));
        QDir(rig.dir.path()).mkpath(QStringLiteral("program"));
        // A search would find this link, so the test would notice a fallback from the missing
        // configured path to the program folder.
        QVERIFY(QFile::link(singboxStandin(), rig.dir.filePath(QStringLiteral("program/sing-box"))));
        auto pending = rig.startConnect();
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        QCOMPARE(rig.engine->engineLastError(),
                 QStringLiteral("sing-box not found at /nonexistent-morvane/sing-box (engine/singbox_path)"));
        QVERIFY(!rig.logged(QStringLiteral("WINDOWS SING-BOX: found executable")));
    }

    void untrustedConfigurationFolderFailsTheStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("symbolic link") << "link"
                                       << "is a symbolic link";
        QTest::newRow("file") << "file"
                              << "is not a folder";
        QTest::newRow("another user's folder") << "foreign"
                                               << "belongs to another user";
    }
    void untrustedConfigurationFolderFailsTheStart() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Rig rig;
        // The folder does not exist yet, since a start is what creates it, so the test can put
        // something else in its place first.
        const QString folder = rig.platform->configFolder();
        const QString target = rig.dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(target, folder));
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // Changing the owner takes root rights. The id given below differs from that of root,
            // under which this branch runs, so the folder counts as foreign.
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }

        auto pending = rig.startConnect();
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        const QString error =
            QStringLiteral("Failed to start sing-box: ") + folder + QLatin1Char(' ') + reason;
        QCOMPARE(rig.engine->engineLastError(), error);
        QCOMPARE(rig.logger.captured().last(), QStringLiteral("CONNECTION FAILURE: ") + error);
        QVERIFY(!rig.logged(QStringLiteral("WINDOWS SING-BOX: starting")));
        // Checks that no configuration was written through the link. Hidden and system entries are
        // included, so a temporary file with a leading dot would be noticed too.
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        if (kind == QLatin1String("foreign"))
            QVERIFY(
                QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    void ownFolderIsClosedToOthers() {
        Rig rig;
        const QString folder = rig.platform->configFolder();
        QVERIFY(QDir().mkpath(folder));
        // Gives the folder mode 0705, and the file below 0604. The connect has to tighten what
        // already exists, not just create new entries with narrow modes.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        {
            QFile earlier(rig.configPath());
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        }
        QCOMPARE(rig.connect(), std::optional(true));
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(rig.configPath()), 0600);
        QVERIFY(rig.disconnect());
    }

    void processThatCannotStartFails() {
        Rig rig(QString{});
        const QString notRunnable = rig.dir.filePath(QStringLiteral("program/sing-box"));
        {
            QFile file(notRunnable);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a program");
            // Without the execute bit the file is still found, so the failure is reported as a
            // failed start and not as "sing-box not found".
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }

        auto pending = rig.startConnect();
        QVERIFY(pending->wait());
        QCOMPARE(*pending->value, false);
        QVERIFY2(rig.engine->engineLastError().startsWith(QStringLiteral("Failed to start sing-box: ")),
                 qPrintable(rig.engine->engineLastError()));
        QVERIFY(!rig.engine->isRunning());
        // A process that could not be started leaves no configuration behind, whereas one that ran
        // and then exited leaves it for the next stop.
        QVERIFY(!QFile::exists(rig.configPath()));
        QCOMPARE(rig.engine->engineConfigPath(), QString());
    }

    void killedClientTakesSingboxAlong() {
        QTemporaryDir dir;
        QProcess client;
        // Passes the client's error output on to the test's own, so its messages can be seen when
        // the client fails.
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--engine-client"), dir.path(), singboxStandin()});
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += client.readAllStandardOutput();
                // The end of the client also ends the wait. If it fails, its "failed: ..." line
                // arrives instead and shows up in the comparison below.
                return output.contains('\n') || client.state() == QProcess::NotRunning;
            },
            20000));
        QCOMPARE(output, QByteArray("ready\n"));

        // The path is spelled out because the platform object lives in the other process. It has
        // to match what the client makes of the folder passed to it.
        const QList<qint64> singbox = LinuxSingboxPlatform::processesRunning(
            dir.path() + QStringLiteral("/morvanevpn/sing-box-config.json"));
        QCOMPARE(singbox.size(), 1);
        QVERIFY(alive(singbox.first()));

        client.kill(); // SIGKILL: no clean-up code of the client runs
        QVERIFY(client.waitForFinished(10000));
        QTRY_VERIFY(!alive(singbox.first()));
    }
};

namespace {

// The client that killedClientTakesSingboxAlong kills: connects with the real engine, says
// "ready" and waits to be killed.
int runEngineClient(int argc, char* argv[]) {
    // Expects the data folder in argv[2] and the sing-box path in argv[3]; main has checked the
    // number of arguments. Returns 2 if nothing happens within 10 s and 1 if the connect fails.
    QCoreApplication app(argc, argv);
    FakeClock clock;
    Logger logger(clock);
    logger.setCapture(true);
    FakeBackend backend;
    backend.on("GET", QStringLiteral("/generate_204"), FakeResponse::text({}, 204));
    ApiClient api(backend.baseUrl(), clock);
    // Program and working folder stay empty because the executable is configured and no search is
    // needed.
    LinuxSingboxPlatform platform({QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[2]), {}, {}});
    VpnEngineService engine(logger, clock, api, platform,
                            {backend.baseUrl() + QStringLiteral("/generate_204")});

    auto pending = start(engine.connect(endpointMap(), kHost, 443, QStringLiteral("vless")));
    if (!QTest::qWaitFor([&] { return engine.isRunning() || pending->done; }, 10000))
        return 2;
    clock.advance(VpnEngineService::kStartWait);
    if (!pending->wait() || !pending->value || !*pending->value) {
        std::printf("failed: %s\n", qPrintable(engine.engineLastError()));
        return 1;
    }
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered. Without the flush the parent would
    // wait its full 20 s for a line still held in this process.
    std::fflush(stdout);
    // Keeps the engine and its sing-box running until the parent's SIGKILL; returning would
    // destroy the engine and spoil the test.
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    // Decided before Qt Test sees the arguments, as it would reject the unknown option. Each
    // branch creates its own QCoreApplication, since a process may have just one at a time.
    if (argc == 4 && qstrcmp(argv[1], "--engine-client") == 0)
        return runEngineClient(argc, argv);
    QCoreApplication app(argc, argv);
    VpnEngineTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vpn_engine.moc"
