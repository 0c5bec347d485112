/*
 * Ends an opening once: m_open is cleared before either signal, so a finish called from a handler
 * returns at once.
 */
#include "ui/overlay_state.h"

namespace morvane {

void OverlayState::finish(bool result) {
    if (!m_open)
        return;
    m_open = false;
    emit openChanged();
    emit finished(result);
}

} // namespace morvane
