/*
 * Finds the sing-box program, prepares a private folder for its configuration, ties the child
 * process to this one and ends copies left running. In trustedOnly mode executableCandidates()
 * passes its one candidate through untrustedReason() and keeps a refusal in m_refused, where
 * notFoundMessage() picks it up, so the candidates must be asked for before the message.
 * configPath() links the other half: prepareConfigFolder() readies the folder it lies in, and
 * sweep() recognises its processes by that path on their command line.
 */
#include "platform/linux/singbox_platform_linux.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::unique_ptr<SingboxPlatform> createSingboxPlatform(Clock&, SingboxPlatformOptions options) {
    return std::make_unique<LinuxSingboxPlatform>(std::move(options));
}

LinuxSingboxPlatform::LinuxSingboxPlatform(SingboxPlatformOptions options) : m_options(options.completed()) {}

QString LinuxSingboxPlatform::executableName() const {
    return QStringLiteral("sing-box");
}

// Runs one check twice: on the path as written, which covers the folders that hold any links, and
// on the resolved path, which covers the places they lead to.
QString LinuxSingboxPlatform::untrustedReason(const QString& path) {
    const auto check = [](const QString& file) -> QString {
        QString current = QFileInfo(file).absoluteFilePath();
        const uid_t self = ::geteuid();
        // Climbs from the file to the root: /opt/app/sing-box, /opt/app, /opt, then /. Each folder
        // counts, because whoever can write to it can swap what lies inside. Mode 0755 passes;
        // 0775 is refused for its group write bit.
        while (true) {
            struct stat info {};
            if (::lstat(QFile::encodeName(current).constData(), &info) != 0)
                return current + QStringLiteral(": ") + systemError(errno);
            if (info.st_uid != 0 && info.st_uid != self)
                return current + QStringLiteral(" belongs to another user");
            // A link's own mode means nothing; what it points to is checked in its resolved form.
            if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                return current + QStringLiteral(" can be changed by other users");
            // The parent of "/" is "/" again, so the loop has to end here.
            if (current == QLatin1String("/"))
                return {};
            current = QFileInfo(current).absolutePath();
        }
    };
    if (const QString reason = check(path); !reason.isEmpty())
        return reason;
    // A link whose target is gone passes the first check, since lstat looks at the link itself;
    // the empty canonical path catches it.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return path + QStringLiteral(" does not exist");
    return check(resolved);
}

QStringList LinuxSingboxPlatform::executableCandidates() const {
    const QString name = executableName();
    if (m_options.trustedOnly) {
        m_refused.clear();
        // The configured path wins over the PATH, and the program folder is not consulted in this
        // mode.
        const QString candidate = !m_options.configuredPath.isEmpty() ? m_options.configuredPath
                                                                      : QStandardPaths::findExecutable(name);
        // A relative path would depend on the current folder. It is dropped without an entry in
        // m_refused, so the message then says only that nothing was found.
        if (candidate.isEmpty() || !QFileInfo(candidate).isAbsolute())
            return {};
        if (const QString reason = untrustedReason(candidate); !reason.isEmpty()) {
            // Only a file that exists is reported as refused; a path with nothing there counts as
            // plainly not found.
            if (QFileInfo(candidate).isFile())
                m_refused << reason;
            return {};
        }
        return {candidate};
    }
    // A configured path is the one program run: nothing else is tried in its place.
    if (!m_options.configuredPath.isEmpty())
        return {m_options.configuredPath};
    // Never the current folder: the program may be started from anywhere, and a sing-box placed
    // there would run with the tunnel's rights.
    QStringList candidates;
    // These paths are listed without looking whether a file is there. The copy on the PATH comes
    // after them.
    if (!m_options.programFolder.isEmpty()) {
        const QString program = m_options.programFolder;
        candidates << program + QLatin1Char('/') + name << program + QStringLiteral("/windows/") + name
                   << program + QStringLiteral("/data/assets/windows/") + name;
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        candidates << onPath;
    return candidates;
}

QString LinuxSingboxPlatform::notFoundMessage() const {
    if (m_options.trustedOnly) {
        // Reflects the latest executableCandidates() call, which clears the list before filling
        // it.
        const QString refused =
            m_refused.isEmpty()
                ? QString()
                : QStringLiteral(" (refused: ") + m_refused.join(QStringLiteral("; ")) + QLatin1Char(')');
        return QStringLiteral(
                   "sing-box not found. Put sing-box in assets/windows, or install a sing-box that only "
                   "root can change on the service's PATH or at engine/singbox_path in its settings") +
               refused + QLatin1Char('.');
    }
    if (!m_options.configuredPath.isEmpty())
        return QStringLiteral("sing-box not found at ") + m_options.configuredPath +
               QStringLiteral(" (engine/singbox_path)");
    return QStringLiteral("sing-box not found. Put sing-box in assets/windows and rebuild the app, set "
                          "engine/singbox_path, or install sing-box on the PATH.");
}

QString LinuxSingboxPlatform::configFolder() const {
    return m_options.tempFolder + QLatin1Char('/') + m_options.configFolderName;
}

QString LinuxSingboxPlatform::configPath() const {
    return configFolder() + QStringLiteral("/sing-box-config.json");
}

void LinuxSingboxPlatform::prepareConfigFolder() const {
    // The temporary folder is shared by every user: the folder must be ours, a real folder, and
    // closed to everybody else before the credential goes into it.
    const QString folder = configFolder();
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(m_options.tempFolder);
    // The mode is given at creation, so the folder is never open to others in between. One left by
    // an earlier run is accepted here and judged by the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw Error(QStringLiteral("cannot create ") + folder + QStringLiteral(": ") + systemError(errno));
    struct stat info {};
    // lstat rather than stat, so that a link is seen as a link and not as the folder it points to.
    if (::lstat(path.constData(), &info) != 0)
        throw Error(QStringLiteral("cannot inspect ") + folder + QStringLiteral(": ") + systemError(errno));
    if (S_ISLNK(info.st_mode))
        throw Error(folder + QStringLiteral(" is a symbolic link"));
    if (!S_ISDIR(info.st_mode))
        throw Error(folder + QStringLiteral(" is not a folder"));
    if (info.st_uid != ::geteuid())
        throw Error(folder + QStringLiteral(" belongs to another user"));
    // Comes after the link and owner checks because chmod follows links. The mask includes the
    // special bits: 0755 and 02700 are both set back to 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        throw Error(QStringLiteral("cannot restrict ") + folder + QStringLiteral(": ") + systemError(errno));
}

void LinuxSingboxPlatform::prepareProcess(QProcess& process) {
    // Taken before the fork, because in the child getpid() would give the child's own id. The
    // kernel ties the death signal to the thread that starts the process, so that thread must
    // outlive sing-box.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: the kernel kills sing-box when the client dies,
    // however it dies. When the client died before this point, give up at once.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Must follow the prctl call: a parent that died earlier sends no signal, but the changed
        // parent id shows it. _exit skips the exit handlers and buffers copied from the client.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Nothing is left to do here: the tie to the client is made in prepareProcess(), before sing-box
// begins to run.
void LinuxSingboxPlatform::processStarted(QProcess&) {}

void LinuxSingboxPlatform::requestStop(QProcess& process) {
    // Sends SIGTERM, which lets sing-box shut down in its own way, and returns without waiting.
    process.terminate();
}

QStringConverter::Encoding LinuxSingboxPlatform::outputEncoding() const {
    return QStringConverter::Utf8;
}

QString LinuxSingboxPlatform::exitedImmediatelyMessage(const SingboxExit& exit) const {
    // Here the usual causes are a missing capability (CAP_NET_ADMIN), a configuration sing-box
    // refuses, or no TUN device: sing-box's own words say which.
    const QString how = exit.crashed ? QStringLiteral("sing-box was ended by a signal right after it started")
                                     : QStringLiteral("sing-box exited immediately (exit code ") +
                                           QString::number(exit.exitCode) + QLatin1Char(')');
    if (exit.lastErrorLine.isEmpty())
        return how + QStringLiteral("; its output is in the log");
    return how + QStringLiteral(": ") + exit.lastErrorLine;
}

QList<qint64> LinuxSingboxPlatform::processesRunning(const QString& configPath) {
    QList<qint64> found;
    const uid_t self = ::geteuid();
    const qint64 ownPid = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // Only the numeric names in /proc are processes; entries such as "self" or "sys" fail the
        // conversion.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == ownPid)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat info {};
        // Also fails when the process has ended since the listing, which is no error here.
        if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != self)
            continue;
        QFile cmdline(dir + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // Each argument ends with a zero byte, so four arguments split into five pieces, the last
        // one empty and removed below.
        QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        // The count must match exactly: a sing-box started with one more option is left alone.
        if (args.size() != 4 || QFileInfo(QFile::decodeName(args[0])).fileName() != QLatin1String("sing-box"))
            continue;
        // Compared as text, so the path must be spelled just as it was when the process was
        // started.
        if (args[1] == "run" && args[2] == "-c" && QFile::decodeName(args[3]) == configPath)
            found << pid;
    }
    return found;
}

QCoro::Task<> LinuxSingboxPlatform::sweep() {
    // Never by name alone: another program's sing-box is not ours to end.
    for (const qint64 pid : processesRunning(configPath()))
        ::kill(pid_t(pid), SIGKILL);
    // Makes this a coroutine although nothing in it waits; the killed processes may still be
    // ending when it returns.
    co_return;
}

} // namespace morvane
