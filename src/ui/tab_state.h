#pragma once

#include <utility>

namespace morvane {

// What the side menu and a tab's own choices (a server picked) ask of the home screen: show one of
// its tabs. They hold this, not the home screen.
class TabSwitch {
public:
    // The tabs, in the order of the bottom bar.
    enum Tab : int { HomeTab = 0, ServersTab = 1, PremiumTab = 2, ProfileTab = 3 };
    // Shows `tab`; the current tab, or a value that is no tab, changes nothing.
    virtual void switchTo(Tab tab) = 0;

protected:
    ~TabSwitch() = default;
};

// The state of one of the home screen's tabs. It lives as long as the home screen; the home
// screen tells it when its tab becomes visible or hidden (the tab shown while the home screen is
// the root page), and it does its first work when first shown.
class TabState {
public:
    virtual ~TabState() = default;

    bool isTabVisible() const { return m_visible; }
    void setTabVisible(bool visible) {
        if (visible == m_visible)
            return;
        m_visible = visible;
        if (visible)
            tabShown(!std::exchange(m_shownBefore, true));
        else
            tabHidden();
    }

protected:
    // The tab has come into view; `first` the first time.
    virtual void tabShown(bool first) = 0;
    virtual void tabHidden() {}

private:
    bool m_visible = false;
    bool m_shownBefore = false;
};

} // namespace morvane
