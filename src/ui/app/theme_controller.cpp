#include "ui/app/theme_controller.h"

#include "platform/preferences.h"

namespace morvane {

ThemeController::ThemeController(Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

void ThemeController::loadTheme() {
    m_services.preferences.setBool(kDarkModeKey, true);
    emit changed();
}

} // namespace morvane
