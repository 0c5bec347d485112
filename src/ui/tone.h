#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// What a state object says about the colour of something it shows: its meaning, never the colour
// itself. The theme (MorvaneTheme.toneColor) gives each tone its colour.
class Tone : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Tone only names the tones of the theme")

public:
    enum Value {
        Connected, // a working connection: green
        Accent,    // something under way, or nothing to report: the accent blue
        Danger,    // no connection: red
        // The colour of each plan; PlanOther for a code that names none of them.
        PlanPlus,
        PlanPro,
        PlanUltra,
        PlanFree,
        PlanOther,
    };
    Q_ENUM(Value)
};

} // namespace morvane
