#include "ui/shell/drawer_state.h"

namespace morvane {

DrawerState::DrawerState(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
