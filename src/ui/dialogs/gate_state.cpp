/*
 * Gives QML the gate dialog's texts and its update action by forwarding to GateDialogs. No copy is
 * kept here, so the GateDialogs object must outlive this state.
 */
#include "ui/dialogs/gate_state.h"

#include "ui/dialogs/gate_dialogs.h"

namespace morvane {

GateState::GateState(GateDialogs& gate, QObject* parent) : OverlayState(parent), m_gate(gate) {}

QString GateState::title() const {
    return m_gate.title();
}
QString GateState::message() const {
    return m_gate.message();
}
bool GateState::hasUpdateButton() const {
    return m_gate.hasUpdateButton();
}
QString GateState::updateButtonText() {
    return GateDialogs::updateButtonText();
}

void GateState::updateNow() {
    m_gate.updateNow();
}

} // namespace morvane
