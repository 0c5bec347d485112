#include "ui/navigator.h"

namespace morvane {

void Navigator::open(Page page) {
    setDepth(m_depth + 1);
    emit openRequested(page);
}

void Navigator::replaceRoot(Page page) {
    setDepth(0);
    emit replaceRootRequested(page);
}

void Navigator::back() {
    if (m_depth > 0)
        emit backRequested();
}

void Navigator::pageClosed(Page page) {
    setDepth(m_depth - 1);
    emit closed(page);
}

void Navigator::setDepth(int depth) {
    depth = std::max(depth, 0);
    if (depth == m_depth)
        return;
    m_depth = depth;
    emit depthChanged();
}

} // namespace morvane
