// The privileged service on Windows, as the installation lays it out: sing-box.exe beside the
// service's program. The command line reaches it through its pipe and connects.

#include "support/cli_fixture.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class WindowsServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void theCommandLineConnectsThroughTheServicesPipe() {
        // The service's installation: its program, and the sing-box stand-in beside it.
        const QString program = dir.filePath(QStringLiteral("morvane-vpn-service.exe"));
        QVERIFY(QFile::copy(qEnvironmentVariable("MORVANE_SERVICE_BINARY"), program));
        QVERIFY(
            QFile::copy(standin(QStringLiteral("sing-box")), dir.filePath(QStringLiteral("sing-box.exe"))));
        // A pipe's short name (Qt puts it under \\.\pipe\); an INI file would read backslashes as escapes.
        const QString pipe = QStringLiteral("morvane-vpn-test-%1").arg(QCoreApplication::applicationPid());
        QProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        QString serviceLog;
        connect(&service, &QProcess::readyRead, this,
                [&] { serviceLog += QString::fromUtf8(service.readAll()); });
        service.start(program, {QStringLiteral("--name"), pipe});
        QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
        QVERIFY2(QTest::qWaitFor([&] { return serviceLog.contains(QStringLiteral("SERVICE: listening on")); },
                                 30000),
                 qPrintable(serviceLog));

        TunnelService backend(dir.filePath(QStringLiteral("client.ini")));
        backend.throughTheService(pipe);

        ClientProcess client(backend.configFile, dir.filePath(QStringLiteral("data")),
                             {QStringLiteral("connect"), QStringLiteral("7")});
        QVERIFY2(client.waitForOutput(QStringLiteral("Connected via Main"), 60000),
                 qPrintable(client.all() + QStringLiteral("\nservice:\n") + serviceLog));
        QVERIFY(serviceLog.contains(QStringLiteral("WINDOWS SING-BOX: found executable ") +
                                    QDir::toNativeSeparators(dir.filePath(QStringLiteral("sing-box.exe")))));

        // The client gone, its sing-box goes too.
        client.process.kill();
        client.process.waitForFinished(10000);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return serviceLog.contains(QStringLiteral("SERVICE: its tunnel is stopped")); }, 30000),
            qPrintable(serviceLog));
        service.kill();
        service.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(WindowsServiceTest)
#include "tst_windows_service.moc"
