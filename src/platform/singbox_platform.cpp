/*
 * Fills the empty folders in a copy of the options from the running program; folders already set,
 * the caller's object and an empty configuredPath stay as they are.
 */
#include "platform/singbox_platform.h"

#include <QCoreApplication>
#include <QDir>

namespace morvane {

SingboxPlatformOptions SingboxPlatformOptions::completed() const {
    SingboxPlatformOptions options = *this;
    if (options.tempFolder.isEmpty())
        options.tempFolder = QDir::tempPath();
    if (options.programFolder.isEmpty())
        options.programFolder = QCoreApplication::applicationDirPath();
    if (options.workingFolder.isEmpty())
        options.workingFolder = QDir::currentPath();
    return options;
}

} // namespace morvane
