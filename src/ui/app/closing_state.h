#pragma once

#include "ui/overlay_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace morvane {

class VpnAppState;

// The one opening of the closing overlay: shown from the moment the exit clean-up starts until
// the window goes, saying what the window waits for, with "Quit now" while the service is waited
// for. Nothing ends it.
class ClosingState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root application makes the one opening of a run")
    Q_PROPERTY(QString closingTitle READ closingTitle CONSTANT)
    Q_PROPERTY(QString closingText READ closingText CONSTANT)
    Q_PROPERTY(bool canQuitNow READ canQuitNow NOTIFY canQuitNowChanged)
    Q_PROPERTY(QString quitNowText READ quitNowText CONSTANT)

public:
    explicit ClosingState(VpnAppState& app, QObject* parent = nullptr);

    static QString closingTitle();
    static QString closingText();
    bool canQuitNow() const;
    static QString quitNowText();

    // Stop waiting for the service: the remaining clean-up only stops sing-box.
    Q_INVOKABLE void quitNow();

signals:
    void canQuitNowChanged();

private:
    VpnAppState& m_app;
};

} // namespace morvane
