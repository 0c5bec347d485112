#include "core/error.h"
#include "demo_backend.h"
#include "platform/clock.h"
#include "platform/system_info.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace morvane;

namespace {

void printLine(const QString& line) {
    // fputs takes the text as it is, so a percent sign in a password is not read as a format.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout); // read through a pipe by scripts/run.sh
}

// Returns the exit code instead of exiting, so main can unwind normally with "return
// usageError(...)".
int usageError(const QString& message) {
    std::fprintf(stderr, "morvane-demo-backend: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvane-demo-backend"));
    // Must come before parser.process, which prints this version for --version.
    QCoreApplication::setApplicationVersion(PackageInfo::current().versionName);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local demo of the Morvane VPN backend, in memory, on 127.0.0.1 only."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Listen on PORT (0: a free port)."),
                                        QStringLiteral("PORT"), QStringLiteral("8787"));
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Listen on ADDRESS; only 127.0.0.1 is accepted."),
                                           QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption passwordOption(
        QStringLiteral("demo-password"),
        QStringLiteral("Password of the demo account (default: a random one per start)."),
        QStringLiteral("PASSWORD"));
    const QCommandLineOption maintenanceOption(
        QStringLiteral("maintenance"), QStringLiteral("Report maintenance mode in the app settings."));
    const QCommandLineOption forceUpdateOption(
        QStringLiteral("force-update"), QStringLiteral("Require a newer app build in the app settings."));
    const QCommandLineOption sessionMinutesOption(
        QStringLiteral("session-limit-minutes"),
        QStringLiteral("Time limit of one connection of the demo account (default 60)."),
        QStringLiteral("MINUTES"));
    parser.addOptions({portOption, addressOption, passwordOption, maintenanceOption, forceUpdateOption,
                       sessionMinutesOption});
    // Ends the program itself for --help, --version and unknown options, so the code below sees
    // only options that parsed.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range check protects the quint16 cast below: 65536 would wrap to 0 and mean a free port.
    // Text such as "-1" or "abc" clears ok instead.
    if (!ok || port > 65535)
        return usageError(QStringLiteral("--port needs a number from 0 to 65535"));
    // The demo hands out tokens and prints its account's password: it must never be reachable
    // from another machine.
    const QHostAddress address(parser.value(addressOption));
    if (address != QHostAddress(QHostAddress::LocalHost))
        return usageError(QStringLiteral("listens on 127.0.0.1 only; refusing --address ") +
                          parser.value(addressOption));

    demo::DemoOptions options;
    options.demoPassword = parser.value(passwordOption);
    options.maintenance = parser.isSet(maintenanceOption);
    options.forceUpdate = parser.isSet(forceUpdateOption);
    // Set only when the option is given, so that an absent value leaves the plan's own limit in
    // force. "0" and "1.5" are both refused.
    if (parser.isSet(sessionMinutesOption)) {
        const qint64 minutes = parser.value(sessionMinutesOption).toLongLong(&ok);
        if (!ok || minutes < 1)
            return usageError(QStringLiteral("--session-limit-minutes needs a whole number of at least 1"));
        options.sessionLimitMinutes = minutes;
    }

    // Declared before the backend, which keeps a reference to it, so that it is destroyed after
    // the backend.
    SystemClock clock;
    demo::DemoBackend backend(clock, options);
    // Connected before start() so that lines logged during start-up are printed too.
    QObject::connect(&backend, &demo::DemoBackend::logLine, &backend, printLine);
    try {
        backend.start(quint16(port), address);
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-demo-backend: %s\n", qPrintable(e.message()));
        return 1;
    }
    printLine(QStringLiteral("MORVANE DEMO BACKEND: demo account e-mail: ") + backend.demoEmail());
    // Asked of the backend, not of options, where the password is empty when a random one is used.
    printLine(QStringLiteral("MORVANE DEMO BACKEND: demo account password: ") + backend.demoPassword());
    if (options.maintenance)
        printLine(QStringLiteral("MORVANE DEMO BACKEND: maintenance mode is on"));
    if (options.forceUpdate)
        printLine(QStringLiteral("MORVANE DEMO BACKEND: force update is on"));
    // Printed only after start() has succeeded, and shows the real port even when --port was 0.
    printLine(QStringLiteral("MORVANE DEMO BACKEND: listening on ") + backend.baseUrl());
    return app.exec();
}
