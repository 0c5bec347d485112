#pragma once

#include "ui/navigator.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The four-tab home container: which tab shows, and the bell that opens the notifications.
// The home screen is the root page for the rest of the run, so this lives as long as the window.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeScreenState belongs to the window")
    // The visible tab: 0 Home, 1 Servers, 2 Premium, 3 Profile. Starts on Home.
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)

public:
    enum Tab { HomeTab = 0, ServersTab = 1, PremiumTab = 2, ProfileTab = 3 };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 4;

    HomeScreenState(UiServices services, Navigator& navigator, QObject* parent = nullptr);

    int tabIndex() const { return m_tabIndex; }

    // Shows tab `index`; the current tab, or an index that is no tab, changes nothing.
    Q_INVOKABLE void setTab(int index);
    // Opens the notifications page over the home screen; once the user has left it, the badge
    // counts again.
    Q_INVOKABLE void openNotifications();

signals:
    void tabIndexChanged();

private:
    void onPageClosed(Navigator::Page page);

    UiServices m_services;
    Navigator& m_navigator;
    int m_tabIndex = HomeTab;
    // Notifications pages opened from here and not yet closed.
    int m_notificationsOpen = 0;
};

} // namespace morvane
