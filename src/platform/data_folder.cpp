/*
 * Checks that a data folder can be used and throws an Error naming it at the first check that
 * fails. prepareDataFolder is the way in: it makes or accepts the folder, looks for symbolic links
 * on the way to the given files, and tries a write last. The owner and mode rules of makeFolder
 * and checkFolder apply only outside Windows, where the folder just has to exist or be made.
 */
#include "platform/data_folder.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

[[noreturn]] void refuse(const QString& folder, const QString& reason) {
    throw Error(QStringLiteral("The data folder ") + QDir::toNativeSeparators(folder) + QStringLiteral(" ") +
                reason);
}

#ifndef Q_OS_WIN
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes the folder, closed to others from the start (parents that are missing get the usual mode).
void makeFolder(const QString& folder) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        refuse(folder, QStringLiteral("cannot be made: its parent folder cannot be made"));
    // EEXIST passes because the path may have appeared since the caller's lstat; checkFolder then
    // judges whatever is there now.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        refuse(folder, QStringLiteral("cannot be made: ") + systemError());
}

void checkFolder(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        refuse(folder, QStringLiteral("cannot be read: ") + systemError());
    if (!S_ISDIR(info.st_mode))
        refuse(folder, QStringLiteral("is not a folder"));
    if (info.st_uid != ::geteuid())
        refuse(folder, QStringLiteral("belongs to another user: give a folder of your own"));
    // One write bit for group or others is enough to refuse: 0755 passes, 0775 and 0757 do not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refuse(folder, QStringLiteral("can be written by other users: give a folder only you can write "
                                      "(chmod go-w), or one that does not exist yet"));
}
#endif

} // namespace

void prepareDataFolder(const QString& folder, const QStringList& files) {
#ifndef Q_OS_WIN
    struct stat info {};
    // lstat looks at a link itself, so a dangling link counts as present and nothing is made; the
    // stat in checkFolder follows it, fails and refuses the folder.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (errno != ENOENT)
            refuse(folder, QStringLiteral("cannot be read: ") + systemError());
        makeFolder(folder);
    }
    checkFolder(folder);
#else
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        refuse(folder, QStringLiteral("cannot be made"));
#endif
    for (const QString& file : files) {
        // A file that does not exist yet passes. With folder /data and file /data/logs/a.log the
        // walk tests /data/logs and stops at /data, whose path is no longer than the folder's.
        const QFileInfo entry(file);
        if (entry.isSymLink())
            refuse(folder, QStringLiteral("holds a symbolic link at ") + QDir::toNativeSeparators(file) +
                               QStringLiteral(": the client's files are never opened through one"));
        // The folders on the way to a file too (the logs folder).
        for (QString parent = entry.absolutePath();
             parent.size() > folder.size() && parent.startsWith(folder);
             parent = QFileInfo(parent).absolutePath())
            if (QFileInfo(parent).isSymLink())
                refuse(folder, QStringLiteral("holds a symbolic link at ") +
                                   QDir::toNativeSeparators(parent) +
                                   QStringLiteral(": the client's files are never opened through one"));
    }
    // A read-only disk or a folder without the right to write: said now, not after a run that
    // pretended to save.
    QTemporaryFile probe(folder + QStringLiteral("/.write-check-XXXXXX"));
    // Opening creates a real file under a unique name; the destructor removes it on return.
    if (!probe.open())
        refuse(folder, QStringLiteral("cannot be written: ") + probe.errorString());
}

} // namespace morvane
