// The diagnostics file: what it holds, and that no secret reaches it whatever the log contains.
#include "app/app_context.h"
#include "app/diagnostics.h"
#include "core/app_config.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

// Checks secret masking at two levels: maskSecrets on single strings, then a saved report read
// back from disk.
class DiagnosticsTest : public QObject {
    Q_OBJECT

private slots:
    void maskSecrets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A masked secret keeps its length, one asterisk per character: the 36-character UUID
        // gives 36 asterisks and tok-9 gives 5. The text around it, such as key names, quotes and
        // the closing semicolon, must survive.
        QTest::newRow("uuid") << "vless b831381d-6324-4d53-ad4f-8cda48b30811 ok"
                              << "vless ************************************ ok";
        QTest::newRow("bearer") << "Authorization: Bearer abc.DEF-123" << "Authorization: Bearer ***********";
        QTest::newRow("json token") << R"({"token":"tok-9","user":1})" << R"({"token":"*****","user":1})";
        QTest::newRow("password field") << "password = hunter2!" << "password = ********";
        QTest::newRow("auth_token key") << "auth_token=secret-value;" << "auth_token=************;";
        QTest::newRow("ordinary text") << "Connected via Singapore 1 Main" << "Connected via Singapore 1 Main";
    }
    void maskSecrets() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(diagnostics::maskSecrets(text), expected);
    }

    // The report over a real data folder whose log holds secrets of this run and of earlier ones.
    void reportHoldsNoSecret() {
        QTemporaryDir dir;
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        {
            QDir().mkpath(dataDir + QStringLiteral("/logs"));
            QFile log(dataDir + QStringLiteral("/logs/morvane-vpn.log"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            // 2,500 numbered lines are more than the report may hold, so the cut at 2,000 lines is
            // really exercised.
            for (int i = 0; i < 2500; ++i)
                log.write(QStringLiteral("2026-12-01T10:00:00Z LINE %1\n").arg(i).toUtf8());
            // These lines go straight to the file, so the logger was never told their secrets.
            // They can be recognised by their form alone, when the report is made.
            log.write("2026-12-01T10:00:01Z API: Authorization: Bearer old-run-token-12345\n"
                      "2026-12-01T10:00:02Z CONFIG {\"uuid\":\"b831381d-6324-4d53-ad4f-8cda48b30811\"}\n"
                      "2026-12-01T10:00:03Z LOGIN password=typed-pass-77\n");
        }
        AppContext context(AppConfig::defaults(), DataPaths{dataDir}, false);
        // This token has no telltale form in the log line, so it must be registered before the
        // line is logged.
        context.logger().addSecret(QStringLiteral("live-token-of-this-run"));
        context.logger().log(QStringLiteral("SESSION live-token-of-this-run started"));

        const QString path = dir.filePath(QStringLiteral("diagnostics.txt"));
        diagnostics::save(context, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(othersCannotRead(file.fileName()));
        const QString text = QString::fromUtf8(file.readAll());
        for (const char* secret : {"old-run-token-12345", "b831381d-6324-4d53-ad4f-8cda48b30811", "typed-pass-77",
                                   "live-token-of-this-run"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
        for (const char* part : {"Version: ", "Operating system: ", "[Configuration]", "backend/base_url=",
                                 "[State]", "Connected: no", "[Log: the last 2000 lines]"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        // The last 2,000 lines of the log, and no earlier one.
        const QString log = text.mid(text.indexOf(QStringLiteral("[Log: ")));
        // The section heading takes one line break of its own, hence the minus one: 2,001 breaks
        // mean 2,000 log lines.
        const qsizetype logLines = log.count(QLatin1Char('\n')) - 1;
        QCOMPARE(logLines, qsizetype(diagnostics::kLogLines));
        QVERIFY(log.contains(QStringLiteral("LINE 2499\n")));
        QVERIFY(!log.contains(QStringLiteral("LINE 499\n")));
        QVERIFY(text.contains(QStringLiteral("SESSION ********************** started")));
    }
};

// Runs the tests without a GUI. The moc include below is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
