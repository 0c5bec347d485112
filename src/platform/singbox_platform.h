#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <memory>

class QProcess;

namespace morvane {

class Clock;

// How a sing-box process that ended during the start wait went.
struct SingboxExit {
    int exitCode = 0;
    bool crashed = false;  // ended by a signal or a crash: exitCode means nothing then
    QString lastErrorLine; // its last "FATAL[…] …" or "ERROR[…] …" line; empty when none
};

// What the tunnel engine needs from the operating system to run sing-box.
class SingboxPlatform {
public:
    virtual ~SingboxPlatform() = default;

    // "sing-box.exe" on Windows, "sing-box" elsewhere.
    virtual QString executableName() const = 0;
    // Paths to try in order; the first that exists as a file is run.
    virtual QStringList executableCandidates() const = 0;
    // Failure text when no candidate exists.
    virtual QString notFoundMessage() const = 0;

    // The folder that holds the configuration file, and the file itself.
    virtual QString configFolder() const = 0;
    virtual QString configPath() const = 0;
    // Creates the folder when missing and makes sure only this user can use it. Fails with the
    // reason when the folder cannot be trusted (a link, another user's folder, not a folder).
    virtual void prepareConfigFolder() const = 0;

    // Called before the process starts and right after it has started: ties the child's life to
    // this program's.
    virtual void prepareProcess(QProcess& process) = 0;
    virtual void processStarted(QProcess& process) = 0;
    // Asks sing-box to end (it is killed when it has not ended in time).
    virtual void requestStop(QProcess& process) = 0;
    // The encoding of sing-box's output.
    virtual QStringConverter::Encoding outputEncoding() const = 0;
    // The failure text when sing-box ended before the start wait was over.
    virtual QString exitedImmediatelyMessage(const SingboxExit& exit) const = 0;

    // Ends stray sing-box processes (left by an earlier run, for example). Never fails.
    virtual QCoro::Task<> sweep() = 0;
};

struct SingboxPlatformOptions {
    QString configuredPath; // engine/singbox_path: tried first when set
    QString tempFolder;     // base of the configuration folder; empty: the system's temporary folder
    QString programFolder;  // empty: the folder of the running program
    QString workingFolder;  // empty: the current working folder
    QString configFolderName = QStringLiteral("morvanevpn"); // the configuration folder, in tempFolder
    // The privileged service's rule: sing-box only from configuredPath or else the PATH (never the
    // program's or the current folder), and only a file that nobody but the administrator can
    // change, in folders nobody else can write.
    bool trustedOnly = false;

    // These options with every empty folder filled in from the running program.
    SingboxPlatformOptions completed() const;
};

// The implementation for the operating system this is built for.
std::unique_ptr<SingboxPlatform> createSingboxPlatform(Clock& clock, SingboxPlatformOptions options = {});

} // namespace morvane
