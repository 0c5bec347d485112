#include "ui/screens/home/home_screen_state.h"

namespace morvane {

HomeScreenState::HomeScreenState(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
