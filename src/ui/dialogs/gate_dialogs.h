#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The maintenance and force-update dialogs: once up, nothing closes them.
class GateDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GateDialogs belongs to the window")

public:
    explicit GateDialogs(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
