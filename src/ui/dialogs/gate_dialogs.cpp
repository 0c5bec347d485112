/*
 * Both show methods end in putUp(), which records the content, signals it and opens the overlay;
 * m_kind never returns to None, so the first call wins.
 */
#include "ui/dialogs/gate_dialogs.h"

#include "ui/dialogs/gate_state.h"
#include "ui/overlays.h"

namespace morvane {

GateDialogs::GateDialogs(Overlays& overlays, QObject* parent) : QObject(parent), m_overlays(overlays) {}

void GateDialogs::showMaintenance(const QString& title, const QString& message) {
    putUp(Kind::Maintenance, title, message);
}

void GateDialogs::showForceUpdate(const QString& title, const QString& message,
                                  std::function<void()> onUpdateNow) {
    // Tested before putUp() does so again, because a refused call must not replace the callback of
    // the dialog already up.
    if (shown())
        return;
    m_onUpdateNow = std::move(onUpdateNow);
    putUp(Kind::ForceUpdate, title, message);
}

void GateDialogs::updateNow() {
    if (m_kind == Kind::ForceUpdate && m_onUpdateNow)
        m_onUpdateNow();
}

void GateDialogs::putUp(Kind kind, const QString& title, const QString& message) {
    if (shown())
        return;
    m_kind = kind;
    m_title = title;
    m_message = message;
    emit changed();
    m_overlays.open(Overlays::Kind::Gate, new GateState(*this));
}

} // namespace morvane
