#include "ui/screens/home/home_screen_state.h"

#include "services/notification_service.h"

namespace morvane {

HomeScreenState::HomeScreenState(UiServices services, Navigator& navigator, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator) {
    connect(&m_navigator, &Navigator::closed, this, &HomeScreenState::onPageClosed);
}

void HomeScreenState::setTab(int index) {
    if (index < 0 || index >= kTabCount || index == m_tabIndex)
        return;
    m_tabIndex = index;
    emit tabIndexChanged();
}

void HomeScreenState::openNotifications() {
    ++m_notificationsOpen;
    m_navigator.open(Navigator::Page::Notifications);
}

void HomeScreenState::onPageClosed(Navigator::Page page) {
    if (page != Navigator::Page::Notifications || m_notificationsOpen == 0)
        return;
    --m_notificationsOpen;
    m_services.notifications.refreshBadge();
}

} // namespace morvane
