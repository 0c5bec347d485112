#include "app/app_context.h"
#include "app/desktop_app.h"
#include "core/app_config.h"
#include "core/error.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

using namespace morvane;

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Morvane VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Morvane"));
    QGuiApplication::setApplicationVersion(PackageInfo::current().versionName);
    // Closing the last window must not end the process before the exit clean-up has run.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Morvane VPN desktop client"));
    parser.addHelpOption();
    // "-v" is verbose here, so --version has no short form.
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Displays version information."));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("Read settings from FILE."), QStringLiteral("FILE"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Keep preferences and logs in DIR."),
                                           QStringLiteral("DIR"));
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
    const QString dataDir = parser.isSet(dataDirOption) ? QDir(parser.value(dataDirOption)).absolutePath()
                                                        : DataPaths::defaultDataDir();

    AppContext context(config, DataPaths{dataDir}, parser.isSet(verboseOption));
    DesktopApp desktop(context);
    desktop.start();
    return app.exec();
}
