/*
 * Derives the tray's tone and texts from the VPN controller at each call, and passes menu actions
 * on to the controller, the user's connect and the lifecycle. It keeps no copy of the connection's
 * state: the controller's change signal is relayed, and readers then ask again. Its own state is
 * m_busy, which toggleConnection() checks before it starts the toggle() coroutine.
 */
#include "ui/tray/tray_state.h"

#include "app/app_lifecycle.h"
#include "core/error.h"
#include "services/kill_switch.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "ui/texts.h"

#include <QPointer>
#include <QStringBuilder>

namespace morvane {

TrayState::TrayState(VpnController& controller, UserConnect& userConnect, AppLifecycle& lifecycle,
                     QObject* parent)
    : QObject(parent), m_controller(controller), m_userConnect(userConnect), m_lifecycle(lifecycle) {
    connect(&m_controller, &VpnController::changed, this, &TrayState::changed);
}

TrayState::Tone TrayState::tone() const {
    // Connecting is tested first, so it wins should the controller report both.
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
    // Only a disconnected tone gets here; a block then takes the place of the plain text.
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
    if (!m_busy)
        toggle();
}

QCoro::Task<> TrayState::toggle() {
    // Set before the first co_await, so a second click during the wait is ignored.
    m_busy = true;
    // This object may be destroyed while the coroutine waits; after each co_await, self must be
    // tested before a member is touched.
    QPointer<TrayState> self(this);
    try {
        // These are the cases in which toggleText() offers Cancel or Disconnect; the two must
        // change together.
        if (m_controller.isConnected() || m_controller.isConnecting() || m_controller.internetBlocked())
            co_await m_controller.disconnect();
        else
            co_await m_userConnect.connect();
    } catch (...) {
        // No caller awaits the task, so a failure has to be reported from here.
        if (self)
            emit messageRequested(withoutFirstExceptionPrefix(errorText(std::current_exception())));
    }
    // Reached after success and failure alike, so a failed connect does not leave the toggle
    // locked.
    if (self)
        m_busy = false;
}

void TrayState::smartConnect() {
    m_controller.smartConnect();
}

void TrayState::showWindow() {
    emit showWindowRequested();
}

void TrayState::quit() {
    m_lifecycle.onWindowClose();
}

} // namespace morvane
