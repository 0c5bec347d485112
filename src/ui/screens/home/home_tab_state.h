#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The home tab: the power button, smart connect, the badge, the plan card and the banner slot.
class HomeTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeTabState belongs to the window")

public:
    explicit HomeTabState(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
