#pragma once

#include "ui/navigator.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <array>

namespace morvane {

class TabState;

// The four-tab home container: which tab shows, the tabs' states told when their tab comes into
// view or leaves it, and the bell that opens the notifications. The home screen is the root page
// for the rest of the run, so this lives as long as the window.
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
    // The tabs' states, in tab order. The one shown is told so whenever the home screen becomes
    // the root page, and each tab switch tells the one left and the one shown.
    void setTabs(std::array<TabState*, kTabCount> tabs);

    // Shows tab `index`; the current tab, or an index that is no tab, changes nothing.
    Q_INVOKABLE void setTab(int index);
    // Opens the notifications page over the home screen; once the user has left it, the badge
    // counts again.
    Q_INVOKABLE void openNotifications();

signals:
    void tabIndexChanged();

private:
    void updateVisibleTab();

    UiServices m_services;
    Navigator& m_navigator;
    int m_tabIndex = HomeTab;
    std::array<TabState*, kTabCount> m_tabs{};
};

} // namespace morvane
