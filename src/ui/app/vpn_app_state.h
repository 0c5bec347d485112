#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The root's own periodic work and its reactions to the application's lifecycle.
class VpnAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VpnAppState belongs to the window")

public:
    explicit VpnAppState(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
