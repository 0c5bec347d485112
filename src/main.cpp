#include "app/app_context.h"
#include "app/cli.h"
#include "app/cli_options.h"
#include "app/single_instance.h"
#include "core/app_config.h"
#include "core/error.h"
#include "platform/terminal_input.h"
#include "ui/desktop_app.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

// The window's QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;

namespace {

QStringList argumentList(int argc, char* argv[]) {
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// The password of login and register: not shown while it is typed at a terminal.
std::optional<QString> readPassword() {
    return readSecretLine(QStringLiteral("Password: "));
}

QCoro::Task<> runCommand(CommandLineClient* client) {
    const int status = co_await client->run();
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char* argv[]) {
    // Started with arguments from a console: what it prints goes there.
    if (argc > 1)
        useParentConsole();
    CliInvocation invocation;
    try {
        invocation = CliInvocation::parse(argumentList(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "morvane-vpn: %s\n", qPrintable(e.message));
        return 2;
    }
    if (invocation.help) {
        std::fputs(CliInvocation::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (invocation.version) {
        std::printf("Morvane VPN %s (build %s)\n", qPrintable(PackageInfo::current().versionName),
                    qPrintable(PackageInfo::current().buildNumber));
        return 0;
    }

#ifdef MORVANE_CONSOLE_PROGRAM
    // The console program is the command line only; the window is morvane-vpn.exe.
    if (invocation.command.isEmpty()) {
        std::fputs(CliInvocation::helpText().toUtf8().constData(), stderr);
        return 2;
    }
#endif

    AppConfig config;
    try {
        config = AppConfig::load(invocation.configFile);
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-vpn: %s\n", qPrintable(e.message()));
        return 2;
    }
    const QString dataDir =
        invocation.dataDir.isEmpty() ? QString() : QDir(invocation.dataDir).absolutePath();

    if (!invocation.command.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Morvane VPN"));
        QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
        const DataPaths paths{dataDir.isEmpty() ? DataPaths::defaultDataDir() : dataDir};
        try {
            paths.prepare();
        } catch (const Error& e) {
            std::fprintf(stderr, "morvane-vpn: %s\n", qPrintable(e.message()));
            return 2;
        }
        AppContext context(config, paths, invocation.verbose);
        CommandLineClient client(context, invocation, {stdout, stderr, readPassword});
        // Started from the running event loop: a command that ends without waiting (unblock, where
        // the firewall answers at once) would otherwise ask the loop to exit before it runs, and
        // the process would never end.
        QMetaObject::invokeMethod(
            &app, [&client] { runCommand(&client); }, Qt::QueuedConnection);
        return app.exec();
    }

    // Widgets for the tray icon's menu; the window itself is Qt Quick.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Morvane VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Morvane"));
    QGuiApplication::setApplicationVersion(PackageInfo::current().versionName);
    // Ties the window to the installed desktop entry (its name and icon in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.morvanevpn.Client"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Morvane/assets/logo/morvane_logo.svg")));
    // Closing the last window must not end the process before the exit clean-up has run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const DataPaths paths{dataDir.isEmpty() ? DataPaths::defaultDataDir() : dataDir};
    try {
        paths.prepare();
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-vpn: %s\n", qPrintable(e.message()));
        QMessageBox::critical(nullptr, QStringLiteral("Morvane VPN"), e.message());
        return 2;
    }
    AppContext context(config, paths, invocation.verbose);
    // One window per data folder: a second start brings the first one's window to the front.
    SingleInstance instance(context.windowLockFile(), context.windowServerName(), context.logger());
    if (instance.claim() == SingleInstance::Role::HandedOver)
        return 0;
    DesktopApp desktop(context);
    QObject::connect(&instance, &SingleInstance::showRequested, &desktop, &DesktopApp::showWindow);
    // From the running event loop too: a window that cannot be made ends the process.
    QMetaObject::invokeMethod(
        &desktop, [&desktop] { desktop.start(); }, Qt::QueuedConnection);
    return app.exec();
}
