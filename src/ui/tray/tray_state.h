#pragma once

#include <QObject>
#include <QString>

namespace morvane {

class HomeTabState;
class VpnAppState;
class VpnController;

// What the tray icon shows and what its menu does. The menu's actions take the power button's own
// path (the home tab's tap and smart connect), so the plan checks and messages are the same; Quit
// is the window's close request, so the exit clean-up runs.
class TrayState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Tone tone READ tone NOTIFY changed)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY changed)

public:
    enum class Tone { Disconnected, Connecting, Connected };
    Q_ENUM(Tone)

    TrayState(VpnController& controller, HomeTabState& homeTab, VpnAppState& app, QObject* parent = nullptr);

    Tone tone() const;
    // "Morvane VPN: Connected to Singapore 1" with the live speeds on a second line while connected;
    // "Morvane VPN: Internet blocked until the VPN reconnects" while the block holds traffic back.
    QString toolTip() const;
    // "Connect", "Cancel" while connecting, "Disconnect" while connected or while the block holds.
    QString toggleText() const;

    void toggleConnection();
    void smartConnect();
    void showWindow();
    void quit();

signals:
    void changed();
    void showWindowRequested();

private:
    VpnController& m_controller;
    HomeTabState& m_homeTab;
    VpnAppState& m_app;
};

} // namespace morvane
