/*
 * Keeps the list of pages over the root and tells the page stack what to push and pop. Each change
 * updates m_pages first, then emits the property signals, then the request to the stack, and last
 * the reports of closed pages, so handlers find the list already in its new form.
 */
#include "ui/navigator.h"

#include "ui/page_state.h"

#include <QJSEngine>
#include <algorithm>
#include <utility>

namespace morvane {

PageState* Navigator::open(Page page) {
    const auto maker = m_stateMakers.find(page);
    if (maker == m_stateMakers.end())
        return nullptr;
    PageState* logic = maker->second();
    // Held here until the page's item takes it over; the QML engine never owns it.
    logic->setParent(this);
    QJSEngine::setObjectOwnership(logic, QJSEngine::CppOwnership);
    // Taken before the push, because changed compares the old values with the new to emit only
    // real changes.
    const bool wasHomeOnTop = homeOnTop();
    m_pages.push_back(OpenPage{page, logic});
    changed(depth() - 1, wasHomeOnTop);
    emit openRequested(page, logic);
    return logic;
}

void Navigator::setStateMaker(Page page, StateMaker make) {
    m_stateMakers[page] = std::move(make);
}

void Navigator::close(PageState* logic) {
    if (!logic)
        return;
    const auto at = std::find_if(m_pages.begin(), m_pages.end(),
                                 [logic](const OpenPage& open) { return open.logic == logic; });
    if (at == m_pages.end())
        return;
    if (std::next(at) == m_pages.end())
        popTop();
    else
        at->closedWhileCovered = true;
}

void Navigator::replaceRoot(Page page) {
    const int oldDepth = depth();
    const bool wasHomeOnTop = homeOnTop();
    std::vector<OpenPage> gone = std::exchange(m_pages, {});
    // The list is stored bottom first, while closings are reported top first.
    std::reverse(gone.begin(), gone.end());
    m_root = page;
    changed(oldDepth, wasHomeOnTop);
    emit replaceRootRequested(page);
    reportClosed(std::move(gone));
}

void Navigator::back() {
    if (!m_pages.empty())
        popTop();
}

void Navigator::popTop() {
    // Walks down from the top over pages marked as closed. With A open, B and C marked and D on
    // top, it stops at B: D, C and B leave, popRequested carries 3, and A is uncovered.
    auto below = std::prev(m_pages.end());
    while (below != m_pages.begin() && std::prev(below)->closedWhileCovered)
        --below;
    std::vector<OpenPage> gone(std::make_move_iterator(below), std::make_move_iterator(m_pages.end()));
    std::reverse(gone.begin(), gone.end());
    const int oldDepth = depth();
    const bool wasHomeOnTop = homeOnTop();
    m_pages.erase(below, m_pages.end());
    changed(oldDepth, wasHomeOnTop);
    emit popRequested(int(gone.size()));
    reportClosed(std::move(gone));
}

void Navigator::reportClosed(std::vector<OpenPage> gone) {
    for (const OpenPage& page : gone) {
        PageState* state = page.logic.data();
        // The state may already be destroyed, in which case closed carries null. For a page that
        // closed itself left() does nothing, so its own result is not followed by a false one.
        if (state)
            state->left();
        emit closed(page.page, state);
    }
}

void Navigator::pageShown(QObject* item, PageState* logic) {
    if (item && logic)
        logic->setParent(item);
}

void Navigator::changed(int oldDepth, bool wasHomeOnTop) {
    if (depth() != oldDepth)
        emit depthChanged();
    if (homeOnTop() != wasHomeOnTop)
        emit homeOnTopChanged();
}

} // namespace morvane
