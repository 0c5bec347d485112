/*
 * Keeps the tab states' visibility in step with two inputs: the selected tab and whether Home is
 * the navigator's root page. A tab switch and a root replacement both go through updateVisibleTab.
 */
#include "ui/screens/home/home_screen_state.h"

#include "services/notification_service.h"
#include "ui/page_state.h"
#include "ui/tab_state.h"

namespace morvane {

HomeScreenState::HomeScreenState(Services services, Navigator& navigator, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator) {
    connect(&m_navigator, &Navigator::replaceRootRequested, this, &HomeScreenState::updateVisibleTab);
}

void HomeScreenState::setTabs(std::array<TabState*, kTabCount> tabs) {
    m_tabs = tabs;
    updateVisibleTab();
}

void HomeScreenState::setTab(Tab tab) {
    if (tab < 0 || tab >= kTabCount || tab == m_tab)
        return;
    m_tab = tab;
    updateVisibleTab();
    emit tabChanged();
}

void HomeScreenState::updateVisibleTab() {
    const bool homeShown = m_navigator.root() == Navigator::Page::Home;
    // The one leaving first, so that no two tabs are ever visible together.
    for (int i = 0; i < kTabCount; ++i) {
        // The slots are null until setTabs has run, yet a root replacement can already arrive.
        if (m_tabs[i] && i != m_tab)
            m_tabs[i]->setTabVisible(false);
    }
    if (m_tabs[m_tab])
        m_tabs[m_tab]->setTabVisible(homeShown);
    // Marked only while Home is the root, so selecting a tab earlier does not make its page.
    if (homeShown && !m_tabsMade[m_tab]) {
        m_tabsMade[m_tab] = true;
        emit tabsMadeChanged();
    }
}

void HomeScreenState::openNotifications() {
    if (PageState* page = m_navigator.open(Navigator::Page::Notifications)) {
        // The lambda refers to the service itself through this reference, so it stays valid after
        // this function returns.
        NotificationService& notifications = m_services.notifications;
        connect(page, &PageState::finished, this, [&notifications] { notifications.refreshBadge(); });
    }
}

} // namespace morvane
