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

    // The component of a page laid over the home screen.
    function componentOf(page) {
        switch (page) {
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

    // Takes the top page off and reports it; a page that closed while covered leaves with it.
    function popTop() {
        let below = stack.depth - 2
        while (below > 0 && stack.closedWhileCovered(stack.get(below, StackView.DontLoad)))
            --below
        const gone = []
        for (let i = stack.depth - 1; i > below; --i)
            gone.push(stack.get(i, StackView.DontLoad))
        stack.pop(stack.get(below, StackView.DontLoad))
        for (const item of gone)
            Ui.navigator.pageClosed(item.page, item.logic ? item.logic : null)
    }
    function closedWhileCovered(item) {
        return item && item.closedWhileCovered === true
    }

    Connections {
        target: Ui.navigator
        function onOpenRequested(page, logic) {
            const component = stack.componentOf(page)
            if (logic) {
                Ui.navigator.pageShown(stack.push(component, { logic: logic }), logic)
                return
            }
            stack.push(component)
        }
        function onReplaceRootRequested(page) {
            stack.replace(null, page === Navigator.Home ? homePage : splashPage, {}, StackView.Immediate)
        }
        function onBackRequested() {
            if (stack.depth < 2)
                return
            stack.popTop()
        }
        function onCloseRequested(logic) {
            for (let i = stack.depth - 1; i > 0; --i) {
                const item = stack.get(i, StackView.DontLoad)
                if (!item || item.logic !== logic)
                    continue
                if (i === stack.depth - 1)
                    stack.popTop()
                else
                    item.closedWhileCovered = true
                return
            }
        }
    }
}
