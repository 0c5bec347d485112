/*
 * Turns changes of the VPN controller's state into desktop notices. Each changed signal is
 * compared with the state remembered from the one before, so a notice goes out when a state begins
 * or ends and not while it lasts. Two flags, for a loss told and for a give-up told, keep one
 * outage from being announced repeatedly, and the next connection clears both. All notices pass
 * through send(), which applies the user's preference, logs the title and hands the notice to the
 * notifier if there is one.
 */
#include "ui/tray/desktop_notices.h"

#include "core/logger.h"
#include "platform/desktop_notifier.h"
#include "platform/preferences.h"
#include "services/kill_switch.h"
#include "services/vpn_controller.h"
#include "ui/texts.h"

#include <QStringBuilder>

namespace morvane {

// The remembered state starts from the controller's present values rather than from false, so a
// connection, loss or block that already exists is the baseline for the first signal and not news.
DesktopNotices::DesktopNotices(VpnController& controller, Preferences& preferences, Logger& logger,
                               QObject* parent)
    : QObject(parent), m_controller(controller), m_preferences(preferences), m_logger(logger),
      m_connected(controller.isConnected()),
      m_networkLost(controller.networkLost()), m_blocked(controller.internetBlocked()) {
    connect(&m_controller, &VpnController::changed, this, &DesktopNotices::onControllerChanged);
    connect(&m_controller, &VpnController::autoReconnectGaveUp, this, &DesktopNotices::onGaveUp);
}

bool DesktopNotices::enabled() const {
    // With nothing stored the notices are on; only a stored false turns them off.
    return m_preferences.getBool(kEnabledKey).value_or(true);
}

void DesktopNotices::setEnabled(bool enabled) {
    // Compares with the effective value, not the stored one: switching on while nothing is stored
    // writes nothing and emits nothing, because the default is already on.
    if (this->enabled() == enabled)
        return;
    m_preferences.setBool(kEnabledKey, enabled);
    emit enabledChanged();
}

void DesktopNotices::onControllerChanged() {
    // A connection that is still being made, or made again, does not count as connected. A
    // reconnect therefore shows up here as an end of the connection followed by a new start.
    const bool connected = m_controller.isConnected() && !m_controller.isConnecting();
    const bool networkLost = m_controller.networkLost();
    // All three remembered values are replaced before any branch can return. If one were left old,
    // the next signal would see the same change again and repeat its notice.
    const bool wasConnected = std::exchange(m_connected, connected);
    const bool wasNetworkLost = std::exchange(m_networkLost, networkLost);
    const bool blocked = m_controller.internetBlocked();
    const bool wasBlocked = std::exchange(m_blocked, blocked);

    // The block starting to hold traffic back is the loss, as the user meets it.
    if (blocked && !wasBlocked) {
        // Marks the outage as told, so the network loss or disconnect that belongs to it brings no
        // second notice. This branch comes first, so when several changes arrive in one signal the
        // block is the one announced.
        m_lossTold = true;
        send(QStringLiteral("Internet blocked"), KillSwitch::blockedText() + QLatin1Char('.'));
        return;
    }

    if (connected && !wasConnected) {
        // A new connection ends the outage, so the next loss and the next give-up may be told
        // again.
        m_lossTold = m_gaveUpTold = false;
        // For a server named "Tokyo" the usual text reads "Your traffic now goes through Tokyo."
        // With a demo engine that would be untrue, so the other text says the traffic is not
        // tunnelled.
        send(QStringLiteral("Connected"),
             m_demoEngine ? Texts::noticeConnectedDemoEngine().arg(m_controller.selectedServerName())
                          : QStringLiteral("Your traffic now goes through ") %
                                m_controller.selectedServerName() % u'.');
        return;
    }
    // The network has gone while the connection still counts as up. If the controller later drops
    // the connection with the reason "network_change", the flag set here keeps the same loss from
    // being told twice.
    if (networkLost && !wasNetworkLost && connected) {
        if (!std::exchange(m_lossTold, true))
            send(QStringLiteral("Connection lost"), m_controller.statusMessage());
        return;
    }
    // Only three reasons lead to a notice when the connection ends; any other ends it silently.
    // The two plan limits are told whatever the flags say.
    if (!connected && wasConnected) {
        // Read only once the connection has ended, as the reason belongs to that change.
        const QString reason = m_controller.lastDisconnectReason();
        if (reason == QLatin1String("data_limit_reached")) {
            send(QStringLiteral("Data limit reached"),
                 QStringLiteral("This session has used the data your plan allows. The VPN is disconnected."));
        } else if (reason == QLatin1String("session_limit_reached")) {
            send(QStringLiteral("Session time limit reached"),
                 QStringLiteral("This session has lasted as long as your plan allows. The VPN is disconnected."));
        } else if (reason == QLatin1String("network_change") && !std::exchange(m_lossTold, true)) {
            // Reached only if neither the block nor the network loss has been told since the last
            // connection. The reason is tested first, so other reasons leave the flag alone.
            send(QStringLiteral("Connection lost"), m_controller.statusMessage());
        }
    }
}

void DesktopNotices::onGaveUp() {
    // The order matters: while connected the flag is not touched, so a signal ignored for that
    // reason does not use up the one give-up notice of the next outage.
    if (m_connected || std::exchange(m_gaveUpTold, true))
        return;
    // The text depends on the block as last seen in onControllerChanged(): either the internet
    // stays blocked, or traffic flows outside the VPN.
    send(QStringLiteral("Could not reconnect"),
         m_blocked ? QStringLiteral("Auto-reconnect has given up. The internet stays blocked until you disconnect.")
                   : QStringLiteral("Auto-reconnect has given up. Your traffic is not protected by the VPN."));
}

void DesktopNotices::send(const QString& title, const QString& text) {
    // The preference is checked here, after the callers have updated their flags. Changes that
    // happen while notices are off are thus still followed, and switching them on later does not
    // replay an old one.
    if (!enabled())
        return;
    // Only the title is logged, not the text, which can hold the server's name. The line is
    // written even when there is no notifier to show the notice.
    m_logger.log(QStringLiteral("DESKTOP NOTICE: ") + title);
    if (m_notifier)
        m_notifier->show(title, text);
}

} // namespace morvane
