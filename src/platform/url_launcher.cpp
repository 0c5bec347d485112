#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace morvane {

bool DesktopUrlLauncher::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool DesktopUrlLauncher::open(const QUrl& url) {
    if (!isWebAddress(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopUrlLauncher::openFolder(const QUrl& folder) {
    // A folder only: handing a file to the desktop would open (or run) it.
    if (!folder.isValid() || !folder.isLocalFile())
        return false;
    const QFileInfo info(folder.toLocalFile());
    if (!info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace morvane
