#include "ui/app/theme_controller.h"

namespace morvane {

ThemeController::ThemeController(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
