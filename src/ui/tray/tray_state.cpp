#include "ui/tray/tray_state.h"

#include "services/kill_switch.h"
#include "services/vpn_controller.h"
#include "ui/app/vpn_app_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/texts.h"

#include <QStringBuilder>

namespace morvane {

TrayState::TrayState(VpnController& controller, HomeTabState& homeTab, VpnAppState& app, QObject* parent)
    : QObject(parent), m_controller(controller), m_homeTab(homeTab), m_app(app) {
    connect(&m_controller, &VpnController::changed, this, &TrayState::changed);
}

TrayState::Tone TrayState::tone() const {
    if (m_controller.isConnecting())
        return Tone::Connecting;
    return m_controller.isConnected() ? Tone::Connected : Tone::Disconnected;
}

QString TrayState::toolTip() const {
    const QString server = m_controller.selectedServerName();
    switch (tone()) {
    case Tone::Connected:
        return QStringLiteral("Morvane VPN: Connected to ") % server % u"\n↓ " % m_controller.downloadSpeedText() %
               u"  ↑ " % m_controller.uploadSpeedText();
    case Tone::Connecting:
        return server.isEmpty() ? QStringLiteral("Morvane VPN: Connecting…")
                                : QString(QStringLiteral("Morvane VPN: Connecting to ") % server % u'…');
    case Tone::Disconnected:
        break;
    }
    if (m_controller.internetBlocked())
        return QStringLiteral("Morvane VPN: ") + KillSwitch::blockedText();
    return QStringLiteral("Morvane VPN: Not connected");
}

QString TrayState::toggleText() const {
    switch (tone()) {
    case Tone::Connected:
        return Texts::trayDisconnect();
    case Tone::Connecting:
        return Texts::trayCancel();
    case Tone::Disconnected:
        break;
    }
    // Lifts the block, as the power button does.
    return m_controller.internetBlocked() ? Texts::trayDisconnect() : Texts::trayConnect();
}

void TrayState::toggleConnection() {
    m_homeTab.handleTap();
}

void TrayState::smartConnect() {
    m_homeTab.smartConnect();
}

void TrayState::showWindow() {
    emit showWindowRequested();
}

void TrayState::quit() {
    m_app.requestClose();
}

} // namespace morvane
