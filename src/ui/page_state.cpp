#include "ui/page_state.h"

#include "ui/navigator.h"

#include <QPointer>

namespace morvane {

PageState::PageState(Navigator& navigator, QObject* parent) : QObject(parent), m_navigator(navigator) {}

void PageState::close(bool result) {
    if (!m_open)
        return;
    // Off the stack first, so that a page waiting for this one finds itself on top when it hears.
    m_open = false;
    QPointer<PageState> self(this);
    m_navigator.close(this);
    if (self)
        emit finished(result);
}

void PageState::left() {
    if (!m_open)
        return;
    m_open = false;
    emit finished(false);
}

} // namespace morvane
