#pragma once

#include "platform/desktop_notifier.h"
#include "ui/tray/tray_state.h"

#include <QIcon>
#include <QObject>
#include <array>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace morvane {

// The icon in the system tray: the connection's state in its colour, the server and the speeds in
// its tooltip, and a menu with Connect/Disconnect, Smart Connect, Show window and Quit. Clicking
// the icon shows the window. As a notifier it shows notices as the tray's messages, while the
// icon is shown.
class SystemTray : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit SystemTray(TrayState& state, QObject* parent = nullptr);
    ~SystemTray() override;

    // Shows the icon; false where the desktop has no tray (the client then runs without one).
    bool show();
    void show(const QString& title, const QString& text) override;

    QSystemTrayIcon& icon() { return *m_icon; }
    QMenu& menu() { return *m_menu; }
    // The icon of each state (the shown icon is one of these).
    QIcon iconFor(TrayState::Tone tone);

private:
    void update();

    TrayState& m_state;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QAction* m_toggle = nullptr;
    std::array<QIcon, 3> m_icons;
};

} // namespace morvane
