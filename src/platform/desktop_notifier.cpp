/*
 * Chooses the session notifier at build time: Windows gets null, which callers must expect, and
 * other systems get a FreedesktopNotifier on the session bus, with its fallback set before the
 * first notice can be shown.
 */
#include "platform/desktop_notifier.h"

#ifndef Q_OS_WIN
#include "platform/linux/freedesktop_notifier.h"

#include <QDBusConnection>
#endif

namespace morvane {

#ifdef Q_OS_WIN
std::unique_ptr<DesktopNotifier> makeSessionNotifier(NotifierIdentity, Logger&, DesktopNotifier*) {
    return nullptr;
}
#else
std::unique_ptr<DesktopNotifier> makeSessionNotifier(NotifierIdentity identity, Logger& logger,
                                                     DesktopNotifier* fallback) {
    auto notifier =
        std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), std::move(identity), logger);
    notifier->setFallback(fallback);
    return notifier;
}
#endif

} // namespace morvane
