#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// Records the theme choice; the theme is always dark.
class ThemeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ThemeController belongs to the window")

public:
    explicit ThemeController(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
