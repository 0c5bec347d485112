#include "ui/dialogs/gate_dialogs.h"

namespace morvane {

GateDialogs::GateDialogs(UiServices services, QObject* parent) : QObject(parent), m_services(services) {}

} // namespace morvane
