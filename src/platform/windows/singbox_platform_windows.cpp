#include "core/clock.h"
#include "core/error.h"
#include "platform/process_wait.h"
#include "platform/singbox_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace morvane {

namespace {

// sing-box on Windows: sing-box.exe beside the program or under the working folder, tied to the
// client by a job object, and swept with taskkill.
class WindowsSingboxPlatform final : public SingboxPlatform {
public:
    WindowsSingboxPlatform(Clock& clock, SingboxPlatformOptions options)
        : m_clock(clock), m_options(std::move(options)) {
        if (m_options.tempFolder.isEmpty())
            m_options.tempFolder = QDir::tempPath();
        if (m_options.programFolder.isEmpty())
            m_options.programFolder = QCoreApplication::applicationDirPath();
        if (m_options.workingFolder.isEmpty())
            m_options.workingFolder = QDir::currentPath();
    }

    ~WindowsSingboxPlatform() override {
        if (m_job)
            ::CloseHandle(m_job);
    }

    QString executableName() const override { return QStringLiteral("sing-box.exe"); }

    QStringList executableCandidates() const override {
        const QString name = executableName();
        QStringList candidates;
        if (!m_options.configuredPath.isEmpty())
            candidates << QDir::toNativeSeparators(m_options.configuredPath);
        if (!m_options.programFolder.isEmpty()) {
            const QString program = QDir::toNativeSeparators(m_options.programFolder);
            candidates << program + QLatin1Char('\\') + name << program + QStringLiteral("\\windows\\") + name
                       << program + QStringLiteral("\\data\\assets\\windows\\") + name;
        }
        const QString working = QDir::toNativeSeparators(m_options.workingFolder);
        candidates << working + QStringLiteral("\\assets\\windows\\") + name
                   << working + QLatin1Char('\\') + name;
        return candidates;
    }

    QString notFoundMessage() const override {
        return QStringLiteral(
            "sing-box.exe not found. Put sing-box.exe in assets/windows and rebuild the app so "
            "that it is installed beside the program.");
    }

    QString configFolder() const override {
        return QDir::toNativeSeparators(m_options.tempFolder) + QLatin1Char('\\') +
               m_options.configFolderName;
    }

    QString configPath() const override { return configFolder() + QStringLiteral("\\sing-box-config.json"); }

    void prepareConfigFolder() const override {
        const QString folder = configFolder();
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("cannot create ") + folder);
        const QFileInfo info(folder);
        if (info.isSymLink() || info.isJunction())
            throw Error(folder + QStringLiteral(" is a symbolic link"));
        if (!info.isDir())
            throw Error(folder + QStringLiteral(" is not a folder"));
    }

    void prepareProcess(QProcess&) override {}

    void processStarted(QProcess& process) override {
        // A job that kills its processes when its last handle closes: when the client ends, however
        // it ends, sing-box ends with it.
        if (!m_job) {
            m_job = ::CreateJobObjectW(nullptr, nullptr);
            if (!m_job)
                return;
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
        const HANDLE handle =
            ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (handle) {
            ::AssignProcessToJobObject(m_job, handle);
            ::CloseHandle(handle);
        }
    }

    // A console program gets no close message: ending it is the only request Windows offers.
    void requestStop(QProcess& process) override { process.kill(); }

    QStringConverter::Encoding outputEncoding() const override { return QStringConverter::System; }

    // Without Administrator rights sing-box.exe cannot make its adapter and ends at once.
    QString exitedImmediatelyMessage(const SingboxExit&) const override {
        return QStringLiteral("sing-box exited immediately. Run the app as Administrator.");
    }

    QCoro::Task<> sweep() override {
        QProcess taskkill;
        taskkill.setProgram(QStringLiteral("cmd.exe"));
        taskkill.setNativeArguments(QStringLiteral("/c taskkill /F /IM sing-box.exe"));
        taskkill.start();
        // The member processStarted hides the free function of the same name.
        if (co_await morvane::processStarted(&taskkill))
            co_await morvane::processEnded(&taskkill, m_clock, 15s);
    }

private:
    Clock& m_clock;
    SingboxPlatformOptions m_options;
    HANDLE m_job = nullptr;
};

} // namespace

std::unique_ptr<SingboxPlatform> createSingboxPlatform(Clock& clock, SingboxPlatformOptions options) {
    return std::make_unique<WindowsSingboxPlatform>(clock, std::move(options));
}

} // namespace morvane
