#include "ui/screens/splash/splash_screen_state.h"

namespace morvane {

SplashScreenState::SplashScreenState(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
