#pragma once

#include "ui/notice_setting.h"

#include <QObject>
#include <QString>

namespace morvane {

class DesktopNotifier;
class Logger;
class Preferences;
class VpnController;

// Desktop notifications of what happens to the connection while the user may be looking
// elsewhere: the connection is up; it is lost (the network, or the VPN engine stopping);
// auto-reconnect gives up; a plan limit ends the session. One notice per event: a loss that goes
// through several states (network gone, then the tunnel dropped for the reconnect) is one notice,
// and so is an exhausted reconnect, until the next connection. While the block holds traffic
// back, the notice says so. A setting turns them off. The notices go to one notifier: the
// desktop's notification service, or the tray's messages.
class DesktopNotices : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static constexpr QLatin1String kEnabledKey = kDesktopNoticesKey;

    DesktopNotices(VpnController& controller, Preferences& preferences, Logger& logger,
                   QObject* parent = nullptr);

    // The setting is read at each event, so the Settings page may change the preference directly.
    bool enabled() const;
    void setEnabled(bool enabled);

    // Where the notices go; none: nowhere (they are still logged).
    void setNotifier(DesktopNotifier* notifier) { m_notifier = notifier; }
    // The engine is a demo one: a connection's notice says that traffic is not tunnelled.
    void setDemoEngine(bool demo) { m_demoEngine = demo; }

signals:
    void enabledChanged();

private:
    void onControllerChanged();
    void onGaveUp();
    void send(const QString& title, const QString& text);

    VpnController& m_controller;
    Preferences& m_preferences;
    Logger& m_logger;
    DesktopNotifier* m_notifier = nullptr;
    bool m_demoEngine = false;
    bool m_connected = false;
    bool m_networkLost = false;
    bool m_blocked = false;
    // Since the last connection: the loss, and the reconnect giving up, have been told.
    bool m_lossTold = false;
    bool m_gaveUpTold = false;
};

} // namespace morvane
