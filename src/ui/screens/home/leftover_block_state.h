#pragma once

#include "ui/overlay_state.h"

#include <QtQml/qqmlregistration.h>

namespace morvane {

class HomeTabState;

// One offer, at the start, of what to do with a block an earlier run left in place: reconnect
// under it, or lift it. The home tab opens it while the offer stands and ends it when it no
// longer does (a connect or a lift under way, the block gone).
class LeftoverBlockState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home tab makes one for each offer")

public:
    explicit LeftoverBlockState(HomeTabState& tab, QObject* parent = nullptr);

    // "Reconnect": connects as the power button would, under the block.
    Q_INVOKABLE void reconnect();
    // "Lift the block": the power button's own tap, which lifts it.
    Q_INVOKABLE void liftBlock();

private:
    HomeTabState& m_tab;
};

} // namespace morvane
