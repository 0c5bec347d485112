#pragma once

#include "ui/overlay_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace morvane {

class GateDialogs;

// The one opening of the maintenance or force-update dialog in a run: what it says, and
// "Update Now". Nothing ends it; the window goes with it up.
class GateState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The gate dialogs make the one opening of a run")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    // The force-update dialog has one button; the maintenance dialog none.
    Q_PROPERTY(bool hasUpdateButton READ hasUpdateButton CONSTANT)
    Q_PROPERTY(QString updateButtonText READ updateButtonText CONSTANT)

public:
    explicit GateState(GateDialogs& gate, QObject* parent = nullptr);

    QString title() const;
    QString message() const;
    bool hasUpdateButton() const;
    static QString updateButtonText();

    // "Update Now": opens the update page; the dialog stays.
    Q_INVOKABLE void updateNow();

private:
    GateDialogs& m_gate;
};

} // namespace morvane
