#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace morvane {

class AppLifecycle;
class UserConnect;
class VpnController;

// What the tray icon shows and what its menu does. Connect is the user's connect (the power
// button's own), so the plan checks and messages are the same; Quit is the window's close
// request, so the exit clean-up runs.
class TrayState : public QObject {
    Q_OBJECT
    Q_PROPERTY(Tone tone READ tone NOTIFY changed)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY changed)

public:
    enum class Tone { Disconnected, Connecting, Connected };
    Q_ENUM(Tone)

    TrayState(VpnController& controller, UserConnect& userConnect, AppLifecycle& lifecycle,
              QObject* parent = nullptr);

    Tone tone() const;
    // "Morvane VPN: Connected to Singapore 1" with the live speeds on a second line while connected;
    // "Morvane VPN: Internet blocked until the VPN reconnects" while the block holds traffic back.
    QString toolTip() const;
    // "Connect", "Cancel" while connecting, "Disconnect" while connected or while the block holds.
    QString toggleText() const;

    // Disconnects a running or starting connection, or lifts the block that holds while the VPN
    // is down; else connects. Ignored while an earlier toggle still runs.
    void toggleConnection();
    bool busy() const { return m_busy; }
    void smartConnect();
    void showWindow();
    void quit();

signals:
    void changed();
    void showWindowRequested();
    // A refusal or a failure of the menu's connect, for the window's message bar.
    void messageRequested(const QString& text);

private:
    QCoro::Task<> toggle();

    VpnController& m_controller;
    UserConnect& m_userConnect;
    AppLifecycle& m_lifecycle;
    bool m_busy = false;
};

} // namespace morvane
