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
            stack.push(placeholderPage, { page: page, title: stack.titleOf(page) })
        }
        function onReplaceRootRequested(page) {
            stack.replace(null, page === Navigator.Home ? homePage : splashPage, {}, StackView.Immediate)
        }
        function onBackRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
    }
}
