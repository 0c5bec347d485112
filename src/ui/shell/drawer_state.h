#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The side menu: its header and its Login/Logout button.
class DrawerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DrawerState belongs to the window")

public:
    explicit DrawerState(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
