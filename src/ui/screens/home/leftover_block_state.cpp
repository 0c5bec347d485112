#include "ui/screens/home/leftover_block_state.h"

#include "ui/screens/home/home_tab_state.h"

namespace morvane {

LeftoverBlockState::LeftoverBlockState(HomeTabState& tab, QObject* parent)
    : OverlayState(parent), m_tab(tab) {}

void LeftoverBlockState::reconnect() {
    if (isOpen())
        m_tab.reconnect();
}

void LeftoverBlockState::liftBlock() {
    if (isOpen())
        m_tab.handleTap();
}

} // namespace morvane
