#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The four-tab home container.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeScreenState belongs to the window")

public:
    explicit HomeScreenState(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
