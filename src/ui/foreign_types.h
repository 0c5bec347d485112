#pragma once

#include "services/vpn_controller.h"

#include <QtQml/qqmlregistration.h>

namespace morvane {

// The connection controller as the screens know it: a type they can name, never make.
struct VpnControllerForeign {
    Q_GADGET
    QML_FOREIGN(morvane::VpnController)
    QML_NAMED_ELEMENT(VpnController)
    QML_UNCREATABLE("The connection controller belongs to the application")
};

} // namespace morvane
