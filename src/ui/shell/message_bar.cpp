#include "ui/shell/message_bar.h"

namespace morvane {

MessageBar::MessageBar(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
