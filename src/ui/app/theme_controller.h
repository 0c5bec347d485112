#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// Records the theme choice. The theme is always dark, whatever the stored choice says.
class ThemeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ThemeController belongs to the window")
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY changed)

public:
    // The services it uses.
    struct Services {
        Preferences& preferences;
    };

    // Preference key (boolean), written true by loadTheme.
    static inline const QString kDarkModeKey = QStringLiteral("dark_mode");

    explicit ThemeController(Services services, QObject* parent = nullptr);

    static bool darkMode() { return true; }

    // Stores the dark theme as the choice, then tells the observers.
    void loadTheme();

signals:
    void changed();

private:
    Services m_services;
};

} // namespace morvane
