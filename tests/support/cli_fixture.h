#pragma once

// What the command-line tests share: the client as a separate process against a fake backend, a
// catalogue with one server, and a backend that lets a paid user connect through the sing-box
// stand-in.
#include "support/fake_backend.h"
#include "support/saved_preferences.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <tuple>

namespace morvane::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline constexpr const char* kReality = "Q3pX2mH8kT5vN1bR7cY4wE9uJ6sL0dA3fG2hK5zXqW8";

inline Json catalogue() {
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
                   "\n[health]\nprobe_urls=" + backend.baseUrl() + "/generate_204\n[engine]\nsingbox_path=" +
                   iniPath(standin(QStringLiteral("sing-box"))) + "\n[service]\nname=\n")
                      .toUtf8());
    }

    // The client asks the privileged service at `name` instead of running sing-box itself.
    void throughTheService(const QString& name) const {
        QFile file(configFile);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(configFile));
        const QByteArray settings =
            file.readAll().replace("[service]\nname=\n", "[service]\nname=" + name.toUtf8() + '\n');
        file.close();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(settings) != settings.size())
            qFatal("cannot write %s", qPrintable(configFile));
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
        out += textOf(process.readAllStandardOutput());
        err += textOf(process.readAllStandardError());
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

// (Linux) The running sing-box stand-ins whose configuration lies in `folder`, by process id (other tests
// may run stand-ins of their own meanwhile).
inline QList<qint64> singboxPidsUnder(const QString& folder) {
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


// The temporary folder, the shared fake backend and the runner of each command-line test.
class CliFixture : public QObject {
    Q_OBJECT

protected:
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
                textOf(process.readAllStandardOutput()),
                textOf(process.readAllStandardError())};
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

};

} // namespace morvane::test
