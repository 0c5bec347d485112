import QtQuick
import QtQuick.Controls
import Morvane

// The page stack: the splash first, then the home screen as the root, with other pages laid
// over it. The navigator decides what is pushed and how many pages are popped; this only
// mirrors it.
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
        MorvaneHomeScreen { animate: stack.animate && Ui.navigator.homeOnTop }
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
        id: loginPage
        LoginScreen {}
    }
    Component {
        id: registerPage
        RegisterScreen {}
    }
    Component {
        id: forgotPasswordPage
        ForgotPasswordScreen {}
    }
    Component {
        id: plansPage
        PremiumScreen { objectName: "plansPage"; canGoBack: true; focus: true }
    }

    // The one mapping left here: the component that draws each page.
    function componentOf(page) {
        switch (page) {
        case Navigator.Splash: return splashPage
        case Navigator.Home: return homePage
        case Navigator.Notifications: return notificationsPage
        case Navigator.Settings: return settingsPage
        case Navigator.Support: return supportPage
        case Navigator.About: return aboutPage
        case Navigator.Privacy: return privacyPage
        case Navigator.Plans: return plansPage
        case Navigator.Login: return loginPage
        case Navigator.Register: return registerPage
        case Navigator.ForgotPassword: return forgotPasswordPage
        }
        return null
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
