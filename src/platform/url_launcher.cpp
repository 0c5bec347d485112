#include "platform/url_launcher.h"

#include <QDesktopServices>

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

} // namespace morvane
