#pragma once

#include "ui/navigator.h"
#include "ui/screens/home/tab_entries.h"
#include "ui/tab_state.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <array>

namespace morvane {

// The four-tab home container: which tab shows, the tabs' states told when their tab comes into
// view or leaves it, and the bell that opens the notifications. The home screen is the root page
// for the rest of the run, so this lives as long as the window.
class HomeScreenState : public QObject, public TabSwitch {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeScreenState belongs to the window")
    // The visible tab. Starts on Home.
    Q_PROPERTY(morvane::HomeScreenState::Tab tab READ tab NOTIFY tabChanged)
    // The four tabs in order, for the bottom bar and the side menu.
    Q_PROPERTY(morvane::TabEntries* tabEntries READ tabEntries CONSTANT)
    // Per tab, in tab order: whether it has been shown. A tab's page is made when it is first shown
    // and kept from then on.
    Q_PROPERTY(QList<bool> tabsMade READ tabsMade NOTIFY tabsMadeChanged)

public:
    // The services it uses.
    struct Services {
        NotificationService& notifications;
    };

    // A fixed underlying type: QML hands over any integer, and one out of range must be a value
    // setTab can refuse, not undefined behaviour.
    enum Tab : int {
        HomeTab = TabSwitch::HomeTab,
        ServersTab = TabSwitch::ServersTab,
        PremiumTab = TabSwitch::PremiumTab,
        ProfileTab = TabSwitch::ProfileTab,
    };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 4;

    HomeScreenState(Services services, Navigator& navigator, QObject* parent = nullptr);

    Tab tab() const { return m_tab; }
    TabEntries* tabEntries() { return &m_entries; }
    QList<bool> tabsMade() const { return m_tabsMade; }
    // The tabs' states, in tab order. The one shown is told so whenever the home screen becomes
    // the root page, and each tab switch tells the one left and the one shown.
    void setTabs(std::array<TabState*, kTabCount> tabs);

    // Shows `tab`; the current tab, or a value that is no tab, changes nothing.
    Q_INVOKABLE void setTab(morvane::HomeScreenState::Tab tab);
    void switchTo(TabSwitch::Tab tab) override { setTab(Tab(int(tab))); }
    // Opens the notifications page over the home screen; once the user has left it, the badge
    // counts again.
    Q_INVOKABLE void openNotifications();

signals:
    void tabChanged();
    void tabsMadeChanged();

private:
    void updateVisibleTab();

    Services m_services;
    Navigator& m_navigator;
    Tab m_tab = HomeTab;
    TabEntries m_entries;
    std::array<TabState*, kTabCount> m_tabs{};
    QList<bool> m_tabsMade = QList<bool>(kTabCount, false);
};

} // namespace morvane
