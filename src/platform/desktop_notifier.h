#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace morvane {

class Logger;

// Shows a desktop notice: a title and one line of text, outside the window. Never fails: a
// desktop that cannot show it only costs the notice.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void show(const QString& title, const QString& text) = 0;
};

// Who the notices come from, as the desktop shows it.
struct NotifierIdentity {
    QString appName;      // "Morvane VPN"
    QString iconName;     // the icon's name in the icon theme (installed with the package)
    QString desktopEntry; // the desktop file's name without ".desktop"
    QImage icon;          // sent along, for a client run from its build folder (no installed icon)
};

// The desktop's own notification service where the system has one that needs no tray (the
// freedesktop one on the session bus, on Linux); null elsewhere (Windows: the tray's messages).
// Notices it cannot deliver go to `fallback` when one is given.
std::unique_ptr<DesktopNotifier> makeSessionNotifier(NotifierIdentity identity, Logger& logger,
                                                     DesktopNotifier* fallback);

} // namespace morvane
