// morvane-vpn-service: the privileged half of Morvane VPN. It alone runs as root (a systemd
// unit) or as SYSTEM: it owns sing-box's configuration, its process and the block of the internet,
// and serves the window and the command line, which run as the user.

#include "app/vpn_service_server.h"
#include "build_info.h"
#include "core/app_config.h"
#include "core/error.h"
#include "core/logger.h"
#include "platform/clock.h"
#include "platform/firewall_block.h"
#include "platform/service_protocol.h"
#include "platform/singbox_platform.h"
#include "platform/termination_signals.h"
#include "services/vpn_engine_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#ifdef Q_OS_WIN
#include "platform/windows/wfp_firewall_block.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace morvane;

namespace {

const char* const kUsage =
    "Usage: morvane-vpn-service [--name NAME] [--config FILE]\n"
    "\n"
    "The privileged service of Morvane VPN: runs sing-box and the block of the internet for the\n"
    "clients of this computer. Started by the system (systemd unit morvane-vpn-service.service).\n"
    "\n"
    "  --name NAME    the socket the clients connect to (default /run/morvane-vpn/service.sock;\n"
    "                 on Windows a pipe name)\n"
    "  --config FILE  the service's settings (engine/singbox_path: a sing-box only root can change)\n"
    "  --help         print this text\n"
    "  --version      print the version\n";

#ifdef Q_OS_WIN
// Its folder under %ProgramData%: SYSTEM and the administrators only, nothing inherited from above.
QString serviceFolder(const QString&) {
    return QDir::fromNativeSeparators(
               qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData"))) +
           QStringLiteral("/Morvane VPN");
}

void prepareRunFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("cannot create ") + folder);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                SDDL_REVISION_1, &descriptor, nullptr))
        throw Error(QStringLiteral("cannot make the folder's access list"));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    const DWORD result = ::SetNamedSecurityInfoW(
        path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
        nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    if (result != ERROR_SUCCESS)
        throw Error(QStringLiteral("cannot restrict ") + folder + QStringLiteral(" (error %1)").arg(result));
}
#else
// Beside the socket.
QString serviceFolder(const QString& name) {
    return QFileInfo(name).absolutePath();
}

// The socket's folder: root's own, open for others to reach the socket, closed to their writing.
// sing-box's configuration goes into a folder of its own inside, which only root may enter.
void prepareRunFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
        throw Error(QStringLiteral("cannot create ") + folder + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw Error(folder + QStringLiteral(" is not a folder"));
    if (info.st_uid != ::geteuid())
        throw Error(folder + QStringLiteral(" belongs to another user"));
    if ((info.st_mode & 07777) != 0755 && ::chmod(path.constData(), 0755) != 0)
        throw Error(QStringLiteral("cannot set the mode of ") + folder);
}
#endif

QCoro::Task<> stopAndQuit(VpnEngine* engine) {
    co_await engine->disconnect();
    QCoreApplication::quit();
}

// Set while the service serves: ends it as a termination signal does.
std::function<void()> stopRequested;

// Serves until the system stops it. `started` is told once the clients can connect.
int serve(int argc, char* argv[], const QString& name, const QString& configFile,
          const std::function<void()>& started) {
    QCoreApplication app(argc, argv);
    SystemClock clock;
    Logger logger(clock);
    logger.setVerbose(true); // to the journal

    AppConfig config;
    try {
        config = configFile.isEmpty() ? AppConfig::defaults() : AppConfig::load(configFile);
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-vpn-service: %s\n", qPrintable(e.message()));
        return 2;
    }
    const QString runFolder = serviceFolder(name);
    try {
        prepareRunFolder(runFolder);
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-vpn-service: %s\n", qPrintable(e.message()));
        return 1;
    }

    SingboxPlatformOptions options;
    options.configuredPath = config.singboxPath;
    options.tempFolder = runFolder;
    options.configFolderName = QStringLiteral("tunnel");
    options.trustedOnly = true;
    const std::unique_ptr<SingboxPlatform> platform = createSingboxPlatform(clock, options);
    VpnEngineService engine(logger, clock, *platform);
#ifdef Q_OS_WIN
    // Held by the service's own session: gone with the service, put back by it when it starts.
    const std::unique_ptr<FirewallBlock> firewall =
        std::make_unique<WfpFirewallBlock>(WfpFirewallBlock::Lifetime::HeldBySession);
#else
    const std::unique_ptr<FirewallBlock> firewall = createFirewallBlock(clock);
#endif
    VpnServiceServer server(logger, clock, engine, *firewall, runFolder);
    try {
        server.listen(name);
    } catch (const Error& e) {
        std::fprintf(stderr, "morvane-vpn-service: %s\n", qPrintable(e.message()));
        return 1;
    }
    logger.log(QStringLiteral("SERVICE: morvane-vpn-service ") + QLatin1String(build::kVersionName) +
               QStringLiteral(" started"));
    // What an earlier run left (it crashed, or was killed) goes first: its sing-box and its file.
    // A block it held and that went with it is put back until its user lifts it.
    engine.disconnect();
    server.restoreBlock();

    // Stopped by the system: sing-box ends with the service; a block stays, as its user wanted.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [&engine] { stopAndQuit(&engine); });
    stopRequested = [&engine] { stopAndQuit(&engine); };
    if (started)
        started();
    const int status = app.exec();
    stopRequested = nullptr;
    return status;
}

#ifdef Q_OS_WIN
// Under the service manager: its dispatcher holds the main thread, and the service (its one event
// loop) runs on the thread the manager starts for it. A stop from the manager reaches that loop
// as a queued call.
constexpr wchar_t kServiceName[] = L"MorvaneVPN";

struct ServiceRun {
    int argc = 0;
    char** argv = nullptr;
    QString name;
    QString configFile;
    SERVICE_STATUS_HANDLE handle = nullptr;
    int status = 0;
};
ServiceRun* serviceRun = nullptr;

void report(DWORD state, DWORD exitCode = NO_ERROR) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 10000;
    ::SetServiceStatus(serviceRun->handle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, LPVOID, LPVOID) {
    if (code != SERVICE_CONTROL_STOP && code != SERVICE_CONTROL_SHUTDOWN)
        return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
    report(SERVICE_STOP_PENDING);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [] {
                if (stopRequested)
                    stopRequested();
            },
            Qt::QueuedConnection);
    return NO_ERROR;
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    serviceRun->handle = ::RegisterServiceCtrlHandlerExW(kServiceName, control, nullptr);
    if (!serviceRun->handle)
        return;
    report(SERVICE_START_PENDING);
    serviceRun->status = serve(serviceRun->argc, serviceRun->argv, serviceRun->name, serviceRun->configFile,
                               [] { report(SERVICE_RUNNING); });
    report(SERVICE_STOPPED, serviceRun->status == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    QString name = AppConfig::defaultServiceName();
    QString configFile;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == QLatin1String("--version")) {
            std::printf("morvane-vpn-service %s (build %s)\n", build::kVersionName, build::kBuildNumber);
            return 0;
        }
        if ((argument == QLatin1String("--name") || argument == QLatin1String("--config")) && i + 1 < argc) {
            (argument == QLatin1String("--name") ? name : configFile) = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "morvane-vpn-service: unknown option %s\n%s", argv[i], kUsage);
        return 2;
    }
#ifndef Q_OS_WIN
    if (!QFileInfo(name).isAbsolute()) {
        std::fprintf(stderr, "morvane-vpn-service: --name must be an absolute socket path\n");
        return 2;
    }
#endif

#ifdef Q_OS_WIN
    ServiceRun run{argc, argv, name, configFile};
    serviceRun = &run;
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), serviceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherW(table))
        return run.status;
    if (::GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
        return 1;
        // Started from a console (or a test): the same service, ended by Ctrl+C.
#endif
    return serve(argc, argv, name, configFile, {});
}
