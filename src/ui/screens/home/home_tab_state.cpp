#include "ui/screens/home/home_tab_state.h"

namespace morvane {

HomeTabState::HomeTabState(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
