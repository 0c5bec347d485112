#include "core/app_config.h"
#include "core/error.h"
#include "core/logger.h"
#include "platform/clock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QStandardPaths>

#include <cstdio>

using namespace morvane;

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Morvane VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Morvane"));
    QGuiApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Morvane VPN desktop client"));
    parser.addHelpOption();
    // "-v" is verbose here, so --version has no short form.
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Displays version information."));
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("Read settings from FILE."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Keep preferences and logs in DIR."), QStringLiteral("DIR"));
    const QCommandLineOption verboseOption({QStringLiteral("v"), QStringLiteral("verbose")},
                                           QStringLiteral("Print log lines on stderr."));
    parser.addOptions({versionOption, configOption, dataDirOption, verboseOption});
    parser.process(app);
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QGuiApplication::applicationName()),
                    qPrintable(QGuiApplication::applicationVersion()));
        return 0;
    }

    AppConfig config;
    try {
        config = AppConfig::load(parser.value(configOption));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    const QString dataDir = parser.isSet(dataDirOption)
                                ? QDir(parser.value(dataDirOption)).absolutePath()
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    SystemClock clock;
    Logger logger(clock);
    logger.setVerbose(parser.isSet(verboseOption));
    logger.openFile(dataDir + QStringLiteral("/logs/morvane-vpn.log"));

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));
    return app.exec();
}
