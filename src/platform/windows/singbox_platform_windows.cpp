#include "platform/windows/singbox_platform_windows.h"

#include "core/clock.h"
#include "core/error.h"
#include "platform/process_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace morvane {

namespace {

// The command line another process was started with, read from its process parameters (the
// query Windows 8.1 added for this is not everywhere, Wine for one). Empty when it cannot be read.
QString commandLineOf(DWORD pid) {
    using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    // Looked up at run time, and once only, since the result is static.
    static const auto query = reinterpret_cast<QueryInformation>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (!query)
        return {};
    // Fails for a process this user may not read; the empty result then matches nothing, so
    // sweep() leaves that process alone.
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return {};
    QString text;
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    SIZE_T read = 0;
    // Follows a chain, each step needing the one before: the query gives the address of the PEB,
    // the PEB that of the parameters, and these the length and address of the text. All are
    // addresses in the other process, so each block has to be copied over with ReadProcessMemory.
    if (query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 && basic.PebBaseAddress &&
        ::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &read) &&
        ::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &read) &&
        parameters.CommandLine.Length > 0) {
        // Length counts bytes, not characters: 20 bytes make a buffer of 10 wchar_t.
        std::wstring buffer(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
        if (::ReadProcessMemory(process, parameters.CommandLine.Buffer, buffer.data(),
                                parameters.CommandLine.Length, &read))
            text = QString::fromStdWString(buffer);
    }
    ::CloseHandle(process);
    return text;
}

// A program of Windows' own, from its system folder: never one that the search path, or the
// working folder, happens to offer under the same name.
QString systemProgram(const QString& name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return name;
    return QString::fromWCharArray(folder, int(length)) + QLatin1Char('\\') + name;
}

// Splits by Windows' own quoting rules, so a quoted path with spaces stays one word. For an empty
// command line CommandLineToArgvW gives the path of the current program, a single word, which
// fails the four-word test in processesRunning(). The words come in one block, freed by one
// LocalFree.
QStringList splitCommandLine(const QString& commandLine) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(reinterpret_cast<LPCWSTR>(commandLine.utf16()), &count);
    QStringList list;
    for (int i = 0; words && i < count; ++i)
        list << QString::fromWCharArray(words[i]);
    if (words)
        ::LocalFree(words);
    return list;
}

} // namespace

WindowsSingboxPlatform::WindowsSingboxPlatform(Clock& clock, SingboxPlatformOptions options)
    : m_clock(clock), m_options(options.completed()) {}

WindowsSingboxPlatform::~WindowsSingboxPlatform() {
    // Closing the last handle triggers the job's kill limit, so a sing-box still running in the
    // job ends with this object.
    if (m_job)
        ::CloseHandle(m_job);
}

QString WindowsSingboxPlatform::executableName() const {
    return QStringLiteral("sing-box.exe");
}

QStringList WindowsSingboxPlatform::executableCandidates() const {
    const QString name = executableName();
    // The service runs sing-box only from its own installation: beside its program.
    if (m_options.trustedOnly)
        return {QDir::toNativeSeparators(m_options.programFolder) + QLatin1Char('\\') + name};
    // A configured path is the one program run: nothing else is tried in its place.
    if (!m_options.configuredPath.isEmpty())
        return {QDir::toNativeSeparators(m_options.configuredPath)};
    // Never the current folder: the program may be started from anywhere, and a sing-box.exe
    // placed there would run as Administrator.
    QStringList candidates;
    if (!m_options.programFolder.isEmpty()) {
        const QString program = QDir::toNativeSeparators(m_options.programFolder);
        candidates << program + QLatin1Char('\\') + name << program + QStringLiteral("\\windows\\") + name
                   << program + QStringLiteral("\\data\\assets\\windows\\") + name;
    }
    return candidates;
}

QString WindowsSingboxPlatform::notFoundMessage() const {
    if (!m_options.configuredPath.isEmpty())
        return QStringLiteral("sing-box.exe not found at ") +
               QDir::toNativeSeparators(m_options.configuredPath) + QStringLiteral(" (engine/singbox_path)");
    // Where it was looked for, so that the user knows where to put it.
    QStringList folders;
    for (const QString& candidate : executableCandidates()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(candidate).absolutePath());
        if (!folders.contains(folder, Qt::CaseInsensitive))
            folders << folder;
    }
    return QStringLiteral("sing-box.exe not found. Put sing-box.exe beside morvane-vpn.exe. Looked in: ") +
           folders.join(QStringLiteral("; "));
}

QString WindowsSingboxPlatform::configFolder() const {
    return QDir::toNativeSeparators(m_options.tempFolder) + QLatin1Char('\\') + m_options.configFolderName;
}

QString WindowsSingboxPlatform::configPath() const {
    return configFolder() + QStringLiteral("\\sing-box-config.json");
}

void WindowsSingboxPlatform::prepareConfigFolder() const {
    const QString folder = configFolder();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("cannot create ") + folder);
    // mkpath also succeeds when the folder was already there, so what stands at the path still has
    // to be checked. The link test comes first because isDir() follows links and would accept a
    // link to a folder.
    const QFileInfo info(folder);
    if (info.isSymLink() || info.isJunction())
        throw Error(folder + QStringLiteral(" is a symbolic link"));
    if (!info.isDir())
        throw Error(folder + QStringLiteral(" is not a folder"));
}

// Nothing to do yet: a job can only take a process that exists, so processStarted() does the work.
void WindowsSingboxPlatform::prepareProcess(QProcess&) {}

void WindowsSingboxPlatform::processStarted(QProcess& process) {
    // A job that kills its processes when its last handle closes: when the client ends, however it
    // ends, sing-box ends with it.
    if (!m_job) {
        // Made at the first start and reused for later ones. Without a job sing-box still runs,
        // but is not tied to this program.
        m_job = ::CreateJobObjectW(nullptr, nullptr);
        if (!m_job)
            return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
    // These two rights are what AssignProcessToJobObject asks for. Membership outlasts this
    // handle, so it can be closed right away.
    const HANDLE handle = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (handle) {
        ::AssignProcessToJobObject(m_job, handle);
        ::CloseHandle(handle);
    }
}

// A console program gets no close message: ending it is the only request Windows offers.
void WindowsSingboxPlatform::requestStop(QProcess& process) {
    process.kill();
}

QStringConverter::Encoding WindowsSingboxPlatform::outputEncoding() const {
    return QStringConverter::System;
}

// Without Administrator rights sing-box.exe cannot make its adapter and ends at once.
QString WindowsSingboxPlatform::exitedImmediatelyMessage(const SingboxExit&) const {
    return QStringLiteral("sing-box exited immediately. Run the app as Administrator.");
}

// Finds each sing-box.exe whose command line is exactly four words: the program, run, -c and the
// given path, compared without regard to case or slash direction. One more option, or an
// unreadable command line, means no match.
QList<qint64> WindowsSingboxPlatform::processesRunning(const QString& configPath) {
    QList<qint64> found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    const DWORD self = ::GetCurrentProcessId();
    const QString wanted = QDir::toNativeSeparators(configPath);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self ||
            QString::fromWCharArray(entry.szExeFile).compare(QLatin1String("sing-box.exe"), Qt::CaseInsensitive) != 0)
            continue;
        const QStringList args = splitCommandLine(commandLineOf(entry.th32ProcessID));
        if (args.size() == 4 && args[1] == QLatin1String("run") && args[2] == QLatin1String("-c") &&
            QDir::toNativeSeparators(args[3]).compare(wanted, Qt::CaseInsensitive) == 0)
            found << qint64(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return found;
}

// Matches by configuration path, which does not tell a leftover from a sing-box currently in use
// with the same file, so a sweep during a running tunnel would end that one as well.
QCoro::Task<> WindowsSingboxPlatform::sweep() {
    // Never by name alone: another program's sing-box.exe is not ours to end.
    const QList<qint64> pids = processesRunning(configPath());
    if (pids.isEmpty())
        co_return;
    // One taskkill call ends them all: ids 12 and 34 give /F /PID 12 /PID 34. /F forces the end,
    // as a console program does not react to a close request.
    QStringList arguments{QStringLiteral("/F")};
    for (const qint64 pid : pids)
        arguments << QStringLiteral("/PID") << QString::number(pid);
    // Lives in the coroutine's frame, so it stays valid across the waits below, which last up to
    // 15 seconds once it has started.
    QProcess taskkill;
    taskkill.setProgram(systemProgram(QStringLiteral("taskkill.exe")));
    taskkill.setArguments(arguments);
    taskkill.start();
    // The member processStarted hides the free function of the same name.
    if (co_await morvane::processStarted(&taskkill))
        co_await morvane::processEnded(&taskkill, m_clock, 15s);
}

std::unique_ptr<SingboxPlatform> createSingboxPlatform(Clock& clock, SingboxPlatformOptions options) {
    return std::make_unique<WindowsSingboxPlatform>(clock, std::move(options));
}

} // namespace morvane
