import QtQuick
import QtQuick.Controls
import Morvane

// The page stack: the splash first, then the home screen as the root, with other pages laid
// over it. The navigator decides what is pushed and how many pages are popped; this only
// mirrors it.
//
// A page's file is read when the page is first laid, so the window's first frame waits for the
// splash alone. The home screen's is read in the background once the splash is drawn, so it is
// ready when the splash hands over.
StackView {
    id: stack
    property bool animate: true

    objectName: "pageStack"
    initialItem: splashPage

    // Holds the home screen's file while it is read; the stack lays the page from the same file.
    property Component homeAhead: null

    Connections {
        target: stack.Window.window
        enabled: stack.homeAhead === null
        // After the frame's own work (its measurement among it). qmllint takes Qt.callLater for a
        // property that may not be callable.
        function onFrameSwapped() { Qt.callLater(stack.readHomeAhead) } // qmllint disable type
    }
    function readHomeAhead() {
        if (homeAhead === null)
            homeAhead = Qt.createComponent(componentOf(Navigator.Home), Component.Asynchronous)
    }

    Component {
        id: splashPage
        MorvaneSplashScreen {}
    }

    // The one mapping left here: what draws each page (the splash, part of the first frame, and the
    // file of every other page).
    function componentOf(page) {
        switch (page) {
        case Navigator.Splash: return splashPage
        case Navigator.Home: return Qt.resolvedUrl("../screens/home/MorvaneHomeScreen.qml")
        case Navigator.Notifications: return Qt.resolvedUrl("../screens/notifications/NotificationsPage.qml")
        case Navigator.Settings: return Qt.resolvedUrl("../screens/settings/SettingsPage.qml")
        case Navigator.Support: return Qt.resolvedUrl("../screens/info/SupportPage.qml")
        case Navigator.About: return Qt.resolvedUrl("../screens/info/AboutPage.qml")
        case Navigator.Privacy: return Qt.resolvedUrl("../screens/info/PrivacyPage.qml")
        case Navigator.Plans: return Qt.resolvedUrl("../screens/premium/PlansPage.qml")
        case Navigator.Login: return Qt.resolvedUrl("../screens/auth/LoginScreen.qml")
        case Navigator.Register: return Qt.resolvedUrl("../screens/auth/RegisterScreen.qml")
        case Navigator.ForgotPassword: return Qt.resolvedUrl("../screens/auth/ForgotPasswordScreen.qml")
        }
        return ""
    }

    Connections {
        target: Ui.navigator
        function onOpenRequested(page, logic) {
            Ui.navigator.pageShown(stack.push(stack.componentOf(page), { logic: logic }), logic)
        }
        function onPopRequested(count) {
            stack.pop(stack.get(stack.depth - 1 - count, StackView.DontLoad))
        }
        function onReplaceRootRequested(page) {
            stack.replace(null, stack.componentOf(page), {}, StackView.Immediate)
        }
    }
}
