// The Windows-only paths, with real processes and Windows' own registry: the job object that ends
// sing-box with its client, the sweep that spares another program's sing-box.exe, and the per-user
// Run key. (A command's output in the console it was started from: tests/windows/console-output.sh.)
//
// Started with --hold, the test program plays a client that runs the stand-in sing-box.exe and
// holds it in its job.
#include "app/cli.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/windows/singbox_platform_windows.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// A configuration the stand-in accepts, written to `path`.
void writeConfig(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(R"({"log":{"level":"info"},"inbounds":[],"outbounds":[{"type":"direct","tag":"direct"}]})");
}

// Starts the stand-in on `config`. A CI run under Wine once saw such a start fail at once
// (CreateProcess failed; nothing said why): a start that fails is tried again, twice at most, and
// each failure is logged with Windows' reason.
bool startSingbox(QProcess& process, const QString& config) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        process.start(standin(QStringLiteral("sing-box")), {QStringLiteral("run"), QStringLiteral("-c"), config});
        if (process.waitForStarted())
            return true;
        qWarning("start %d of the stand-in failed: %s", attempt, qPrintable(process.errorString()));
    }
    return false;
}

bool running(qint64 pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
}

// --hold FOLDER: a client that runs the stand-in on FOLDER's configuration, ties it to itself as
// the client does, prints the stand-in's process id and waits to be killed.
int holdSingbox(const QString& folder) {
    SystemClock clock;
    SingboxPlatformOptions options;
    options.tempFolder = folder;
    WindowsSingboxPlatform platform(clock, options);
    writeConfig(platform.configPath());
    QProcess singbox;
    singbox.setProgram(standin(QStringLiteral("sing-box")));
    singbox.setArguments({QStringLiteral("run"), QStringLiteral("-c"), platform.configPath()});
    singbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    singbox.start();
    if (!singbox.waitForStarted(10000))
        return 1;
    platform.processStarted(singbox);
    std::printf("%lld\n", singbox.processId());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class WindowsPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(standin(QStringLiteral("sing-box"))), "stand-ins not built"); }

    // Killed however it is killed, the client takes its sing-box with it: the job ends it.
    void singboxEndsWithItsClient() {
        QTemporaryDir dir;
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), dir.path()});
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 20000);
        const qint64 singbox = client.readLine().trimmed().toLongLong();
        QVERIFY(singbox > 0);
        QVERIFY(running(singbox));
        client.kill();
        QVERIFY(client.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!running(singbox), 10000);
    }

    // The sweep ends the sing-box.exe that runs this client's configuration, and only that one.
    void sweepSparesAnotherProgramsSingbox() {
        QTemporaryDir dir;
        SystemClock clock;
        SingboxPlatformOptions options;
        options.tempFolder = dir.filePath(QStringLiteral("ours"));
        WindowsSingboxPlatform platform(clock, options);
        const QString foreignConfig = dir.filePath(QStringLiteral("theirs/sing-box-config.json"));
        writeConfig(platform.configPath());
        writeConfig(foreignConfig);
        QProcess ours;
        QProcess theirs;
        QVERIFY(startSingbox(ours, platform.configPath()));
        QVERIFY(startSingbox(theirs, QDir::toNativeSeparators(foreignConfig)));
        QTRY_COMPARE(WindowsSingboxPlatform::processesRunning(platform.configPath()), QList<qint64>{ours.processId()});

        run(platform.sweep());
        // (The sweep's event loop may have seen the end already: waitForFinished would say false.)
        QTRY_VERIFY_WITH_TIMEOUT(ours.state() == QProcess::NotRunning, 10000);
        QCOMPARE(theirs.state(), QProcess::Running);
        QVERIFY(running(theirs.processId()));
        theirs.kill();
        theirs.waitForFinished();
    }

    // unblock ends with its outcome when the filtering platform answers at once, as it does on
    // Windows (under Wine, which has none, and on Windows without a block it finds none; a
    // refusal is the distinct status an uninstaller stops on).
    void unblockEndsWhenTheFirewallAnswersAtOnce() {
        QTemporaryDir dir;
        const ProgramRun run = runToEnd(
            qEnvironmentVariable("MORVANE_CLIENT_BINARY"),
            {QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")), QStringLiteral("unblock")});
        const QString output = run.out + run.err;
        QVERIFY2(run.ended, qPrintable(QStringLiteral("unblock never ended; it printed: ") + output));
        QVERIFY2(
            (run.exitCode == CommandLineClient::kBlockNotLifted &&
             output.contains(QStringLiteral("Could not lift the block"))) ||
                (run.exitCode == 0 && output.contains(QStringLiteral("No block of Morvane VPN is in place"))),
            qPrintable(output));
    }

    // Launch at log-in writes the program, quoted, to the per-user Run key and takes it out again.
    void runKeyRoundTrip() {
        QSettings key(kRunKey, QSettings::NativeFormat);
        std::unique_ptr<Autostart> autostart = makeSystemAutostart();
        autostart->setEnabled(false);
        QVERIFY(!autostart->isEnabled());
        autostart->setEnabled(true);
        QVERIFY(autostart->isEnabled());
        key.sync();
        const QStringList names = key.childKeys();
        QVERIFY2(!names.isEmpty(), "nothing written to the Run key");
        bool found = false;
        for (const QString& name : names) {
            const QString command = key.value(name).toString();
            if (command.contains(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), Qt::CaseInsensitive)) {
                found = true;
                QVERIFY2(command.startsWith(QLatin1Char('"')), qPrintable(command));
            }
        }
        QVERIFY(found);
        autostart->setEnabled(false);
        QVERIFY(!autostart->isEnabled());
        key.sync();
        for (const QString& name : key.childKeys())
            QVERIFY(!key.value(name).toString().contains(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
                                                        Qt::CaseInsensitive));
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--hold"))
        return holdSingbox(args[2]);
    WindowsPlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows_platform.moc"
