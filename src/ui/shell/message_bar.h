#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The window-wide transient message, shown for four seconds.
class MessageBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MessageBar belongs to the window")

public:
    explicit MessageBar(UiServices services, QObject* parent = nullptr);

    // Shows `text` for four seconds, after any message still showing.
    Q_INVOKABLE void show(const QString& text);

private:
    UiServices m_services;
};

} // namespace morvane
