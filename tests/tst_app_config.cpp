#include "core/app_config.h"
#include "core/error.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class AppConfigTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString writeIni(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("config-%1.ini").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    int m_files = 0;

private slots:
    void defaultsNeedNoFile() {
        const AppConfig config = AppConfig::load(QString());
        QVERIFY(config.backendBaseUrl.startsWith(QLatin1String("https://")));
        QCOMPARE(config.healthProbeUrls.size(), 2);
        QVERIFY(config.healthProbeUrls[0].contains(QLatin1String("cloudflare")));
        QVERIFY(config.singboxPath.isEmpty());
#ifdef Q_OS_WIN
        QCOMPARE(config.serviceName,
                 QStringLiteral("\\\\.\\pipe\\ProtectedPrefix\\Administrators\\Morvane VPN\\service"));
#else
        QCOMPARE(config.serviceName, QStringLiteral("/run/morvane-vpn/service.sock"));
#endif
    }

    // service/name: another socket, or empty for sing-box in this process.
    void serviceNameIsTakenAsWritten() {
        QCOMPARE(AppConfig::load(writeIni("[service]\nname=/tmp/other.sock\n")).serviceName,
                 QStringLiteral("/tmp/other.sock"));
        QCOMPARE(AppConfig::load(writeIni("[service]\nname=\n")).serviceName, QString());
    }

    void fileOverridesKeyByKey() {
        const AppConfig config =
            AppConfig::load(writeIni("[backend]\nbase_url=http://127.0.0.1:8080/api/\n"
                                     "[health]\nprobe_urls=\"http://127.0.0.1:9/a, http://127.0.0.1:9/b\"\n"
                                     "[contact]\ntelegram=@demo\n"));
        QCOMPARE(config.backendBaseUrl, QStringLiteral("http://127.0.0.1:8080/api"));
        QCOMPARE(config.healthProbeUrls, QStringList({QStringLiteral("http://127.0.0.1:9/a"),
                                                      QStringLiteral("http://127.0.0.1:9/b")}));
        QCOMPARE(config.telegramHandle, QStringLiteral("@demo"));
        QCOMPARE(config.supportEmail, AppConfig::defaults().supportEmail);
    }

    void baseUrlMustNotCarryATokenInClear_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http 127.8.9.10") << "http://127.8.9.10" << true;
        QTest::newRow("http ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http localhost") << "http://LOCALHOST:8080" << true;
        QTest::newRow("http public host") << "http://api.example.com" << false;
        QTest::newRow("http private address") << "http://192.168.1.10" << false;
        QTest::newRow("http lookalike host") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("not a url") << "api" << false;
    }
    void baseUrlMustNotCarryATokenInClear() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const QString path = writeIni("[backend]\nbase_url=" + url.toUtf8() + "\n");
        QString error;
        try {
            AppConfig::load(path);
        } catch (const Error& e) {
            error = e.message();
        }
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            QVERIFY2(error.contains(QLatin1String("backend/base_url")), qPrintable(error));
    }

    void unreadableFileIsRefused() {
        QVERIFY_THROWS_EXCEPTION(Error, AppConfig::load(dir.filePath(QStringLiteral("missing.ini"))));
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_app_config.moc"
