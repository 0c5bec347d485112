/*
 * Tracks the open overlays and asks the host to make or close their items. An entry leaves the
 * list either when its state finishes or when the state is destroyed unfinished, and count follows
 * both.
 */
#include "ui/overlays.h"

#include <QJSEngine>
#include <algorithm>

namespace morvane {

void Overlays::openState(Kind kind, OverlayState* state) {
    // A state that has already finished would not emit finished again, so its entry would stay in
    // the list.
    if (!state || !state->isOpen())
        return;
    state->setParent(this);
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    m_open.push_back(OpenOverlay{kind, state});
    connect(state, &OverlayState::finished, this, [this, state] { onFinished(state); });
    // Gone without finishing (its item went with the window).
    connect(state, &QObject::destroyed, this, [this] {
        // QPointers to the state are already null when destroyed is emitted, so the entry is found
        // by that. After a normal finish it is gone already and count is not reported twice.
        const auto gone = std::remove_if(m_open.begin(), m_open.end(),
                                         [](const OpenOverlay& open) { return open.state.isNull(); });
        if (gone == m_open.end())
            return;
        m_open.erase(gone, m_open.end());
        emit countChanged();
    });
    emit countChanged();
    emit openRequested(kind, state);
}

void Overlays::onFinished(OverlayState* state) {
    const auto at = std::find_if(m_open.begin(), m_open.end(),
                                 [state](const OpenOverlay& open) { return open.state == state; });
    if (at == m_open.end())
        return;
    m_open.erase(at);
    emit countChanged();
    emit closeRequested(state);
    // Still being the parent means no item took the state over. Deletion is deferred because the
    // state is still emitting finished.
    if (state->parent() == this)
        state->deleteLater();
}

void Overlays::overlayShown(QObject* item, OverlayState* state) {
    if (item && state)
        state->setParent(item);
}

} // namespace morvane
