import QtQuick
import QtQuick.Controls
import Morvane

// The page stack: the splash first, then the home screen as the root, with other pages laid
// over it. The navigator decides; this only carries it out and reports pages that went.
StackView {
    id: stack
    property bool animate: true

    objectName: "pageStack"
    initialItem: splashPage

    Component {
        id: splashPage
        MorvaneSplashScreen {}
    }
    Component {
        id: homePage
        MorvaneHomeScreen { animate: stack.animate }
    }
    Component {
        id: placeholderPage
        PlaceholderPage { canGoBack: true }
    }
    Component {
        id: notificationsPage
        NotificationsPage {}
    }
    Component {
        id: settingsPage
        SettingsPage {}
    }
    Component {
        id: supportPage
        SupportPage {}
    }
    Component {
        id: aboutPage
        AboutPage {}
    }
    Component {
        id: privacyPage
        PrivacyPage {}
    }
    Component {
        id: plansPage
        PremiumScreen { objectName: "plansPage"; canGoBack: true; focus: true }
    }

    // The component of a page laid over the home screen.
    function componentOf(page) {
        switch (page) {
        case Navigator.Notifications: return notificationsPage
        case Navigator.Settings: return settingsPage
        case Navigator.Support: return supportPage
        case Navigator.About: return aboutPage
        case Navigator.Privacy: return privacyPage
        case Navigator.Plans: return plansPage
        }
        return placeholderPage
    }

    function titleOf(page) {
        switch (page) {
        case Navigator.Notifications: return "Notifications"
        case Navigator.Settings: return "Settings"
        case Navigator.Support: return "Support"
        case Navigator.About: return "About Us"
        case Navigator.Login: return "Login"
        case Navigator.Plans: return "Plans & Packages"
        case Navigator.Privacy: return "Privacy Policy"
        }
        return ""
    }

    Connections {
        target: Ui.navigator
        function onOpenRequested(page) {
            const component = stack.componentOf(page)
            stack.push(component, component === placeholderPage ? { page: page, title: stack.titleOf(page) } : {})
        }
        function onReplaceRootRequested(page) {
            stack.replace(null, page === Navigator.Home ? homePage : splashPage, {}, StackView.Immediate)
        }
        function onBackRequested() {
            if (stack.depth < 2)
                return
            const page = stack.currentItem.page
            stack.pop()
            Ui.navigator.pageClosed(page)
        }
    }
}
