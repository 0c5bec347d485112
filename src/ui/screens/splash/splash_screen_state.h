#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The splash page: a short wait, the update gates, then the home screen.
class SplashScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SplashScreenState belongs to the window")

public:
    explicit SplashScreenState(UiServices services, QObject* parent = nullptr);

private:
    UiServices m_services;
};

} // namespace morvane
