#include "core/app_config.h"
#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class AppConfigTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The counter gives each call a new path, so data rows do not read one another's files. The
    // QFile closes when the function returns, so the content is on disk before the caller loads
    // it.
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
        // The slash at the end of the configured address is dropped. The probe list is one quoted
        // value that is split at the comma, with the space after it removed.
        QCOMPARE(config.backendBaseUrl, QStringLiteral("http://127.0.0.1:8080/api"));
        QCOMPARE(config.healthProbeUrls, QStringList({QStringLiteral("http://127.0.0.1:9/a"),
                                                      QStringLiteral("http://127.0.0.1:9/b")}));
        QCOMPARE(config.telegramHandle, QStringLiteral("@demo"));
        QCOMPARE(config.supportEmail, AppConfig::defaults().supportEmail);
    }

    // The demo engine is said only when the file says so, in so many words.
    void demoEngineIsTrueOrFalse_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("demo"); // 1, 0, or -1 for a refused file
        QTest::newRow("not set") << QByteArray("[engine]\nsingbox_path=/opt/sing-box\n") << 0;
        QTest::newRow("true") << QByteArray("[engine]\ndemo=true\n") << 1;
        QTest::newRow("false") << QByteArray("[engine]\ndemo=false\n") << 0;
        QTest::newRow("yes") << QByteArray("[engine]\ndemo=yes\n") << -1;
        QTest::newRow("1") << QByteArray("[engine]\ndemo=1\n") << -1;
    }
    void demoEngineIsTrueOrFalse() {
        QFETCH(QByteArray, ini);
        QFETCH(int, demo);
        const QString path = writeIni(ini);
        if (demo < 0) {
            try {
                AppConfig::load(path);
                QFAIL("accepted");
            } catch (const Error& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("engine/demo must be true or false")),
                         qPrintable(e.message()));
            }
            return;
        }
        QCOMPARE(AppConfig::load(path).demoEngine, demo == 1);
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
        QTest::newRow("path") << "https://api.example.com/v2/api" << true;
        QTest::newRow("user and password") << "https://ann:pw-secret@api.example.com" << false;
        QTest::newRow("user only") << "https://ann-secret@api.example.com" << false;
        QTest::newRow("query") << "https://api.example.com/api?key=q-secret" << false;
        QTest::newRow("empty query") << "https://api.example.com/api?" << false;
        QTest::newRow("fragment") << "https://api.example.com/api#f-secret" << false;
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
        if (!accepted) {
            QVERIFY2(error.contains(QLatin1String("backend/base_url")), qPrintable(error));
            QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error)); // nothing of it repeated
        }
    }

    // Anything but blank lines, comments, [sections] and key=value lines is refused with its line,
    // rather than read as some other file that falls back to the built-in service.
    void iniForms_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("comments and blanks")
            << QByteArray("; a comment\n# another\n\n[backend]\r\nbase_url = https://api.example.com\r\n")
            << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("key without =")
            << QByteArray("[backend]\nbase_url https://x.example\n") << "line 2: a key without \"=\"";
        QTest::newRow("key without a value")
            << QByteArray("[backend]\nbase_url=\n") << "line 2: a key without a value";
        QTest::newRow("value without a key")
            << QByteArray("=https://x.example\n") << "line 1: a value without a key";
        QTest::newRow("broken section") << QByteArray("[backend\nbase_url=https://x.example\n")
                                        << "line 1: a section must be written [name]";
        QTest::newRow("random bytes") << QByteArray("\x7f"
                                                    "ELF\x02\x01\x01\x00\x00\x00\xc3\x28",
                                                    12)
                                      << "not UTF-8 text";
        QTest::newRow("control character")
            << QByteArray("[backend]\nbase_url=https://x.example\x1b[2J\n") << "line 2: a control character";
    }
    void iniForms() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = writeIni(content);
        QString failure;
        try {
            AppConfig::load(path);
        } catch (const Error& e) {
            failure = e.message();
        }
        if (error.isEmpty())
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        else
            QVERIFY2(failure.contains(error) && failure.contains(path), qPrintable(failure));
    }

    // One absolute path, taken from the configuration file's folder when relative: never from the
    // folder the program happens to be started in.
    void singboxPathForms_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("resolved"); // "<dir>" stands for the file's folder
        QTest::newRow("absolute") << "/opt/sing-box/sing-box"
                                  << "/opt/sing-box/sing-box";
        QTest::newRow("relative") << "bin/sing-box"
                                  << "<dir>/bin/sing-box";
        QTest::newRow("dot relative") << "./sing-box"
                                      << "<dir>/sing-box";
        QTest::newRow("parent") << "../tools/../sing-box"
                                << "<parent>/sing-box";
        QTest::newRow("bare name is not looked up on PATH") << "sing-box"
                                                            << "<dir>/sing-box";
    }
    void singboxPathForms() {
        QFETCH(QString, value);
        QFETCH(QString, resolved);
        const QString path = writeIni("[engine]\nsingbox_path=" + value.toUtf8() + "\n");
        const QString folder = QFileInfo(path).absolutePath();
        resolved.replace(QLatin1String("<dir>"), folder);
        resolved.replace(QLatin1String("<parent>"), QFileInfo(folder).absolutePath());
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
        const AppConfig config = AppConfig::load(path);
        QDir::setCurrent(before);
        QCOMPARE(config.singboxPath, resolved);
    }

    void unreadableFileIsRefused() {
        QVERIFY_THROWS_EXCEPTION(Error, AppConfig::load(dir.filePath(QStringLiteral("missing.ini"))));
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_app_config.moc"
