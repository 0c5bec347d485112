#include "ui/app/vpn_app_state.h"

namespace morvane {

VpnAppState::VpnAppState(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
