#include "ui/app/closing_state.h"

#include "ui/app/vpn_app_state.h"

namespace morvane {

ClosingState::ClosingState(VpnAppState& app, QObject* parent) : OverlayState(parent), m_app(app) {
    connect(&m_app, &VpnAppState::closingChanged, this, &ClosingState::canQuitNowChanged);
}

QString ClosingState::closingTitle() {
    return VpnAppState::closingTitle();
}
QString ClosingState::closingText() {
    return VpnAppState::closingText();
}
bool ClosingState::canQuitNow() const {
    return m_app.canQuitNow();
}
QString ClosingState::quitNowText() {
    return VpnAppState::quitNowText();
}

void ClosingState::quitNow() {
    m_app.quitNow();
}

} // namespace morvane
