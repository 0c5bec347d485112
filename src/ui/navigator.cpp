#include "ui/navigator.h"

#include <utility>

namespace morvane {

QObject* Navigator::open(Page page) {
    const auto maker = m_stateMakers.find(page);
    QObject* logic = maker == m_stateMakers.end() ? nullptr : maker->second();
    open(page, logic);
    return logic;
}

void Navigator::open(Page page, QObject* logic) {
    setDepth(m_depth + 1);
    emit openRequested(page, logic);
}

void Navigator::setStateMaker(Page page, std::function<QObject*()> make) {
    m_stateMakers[page] = std::move(make);
}

void Navigator::close(QObject* logic) {
    if (logic)
        emit closeRequested(logic);
}

void Navigator::replaceRoot(Page page) {
    const bool wasHomeOnTop = homeOnTop();
    m_root = page;
    if (std::exchange(m_depth, 0) != 0)
        emit depthChanged();
    if (homeOnTop() != wasHomeOnTop)
        emit homeOnTopChanged();
    emit replaceRootRequested(page);
}

void Navigator::back() {
    if (m_depth > 0)
        emit backRequested();
}

void Navigator::pageClosed(Page page, QObject* logic) {
    setDepth(m_depth - 1);
    emit closed(page, logic);
}

void Navigator::pageShown(QObject* item, QObject* logic) {
    if (item && logic)
        logic->setParent(item);
}

void Navigator::setDepth(int depth) {
    depth = std::max(depth, 0);
    if (depth == m_depth)
        return;
    const bool wasHomeOnTop = homeOnTop();
    m_depth = depth;
    emit depthChanged();
    if (homeOnTop() != wasHomeOnTop)
        emit homeOnTopChanged();
}

} // namespace morvane
