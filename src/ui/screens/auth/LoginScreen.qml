import QtQuick
import QtQuick.Layouts
import Morvane

// The sign-in page. Its state is this opening's own, handed over by the page stack.
SignInFrame {
    id: root
    property LoginScreenState logic

    objectName: "loginPage"
    title: "Login"
    heading: "Welcome Back"
    subtitle: "Login to continue"
    focus: true

    SignInField {
        objectName: "loginEmail"
        Layout.fillWidth: true
        focus: true
        label: "Email"
        glyph: Icons.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.logic.email
        onEdited: text => root.logic.email = text
        onSubmitted: root.logic.login()
    }
    SignInField {
        objectName: "loginPassword"
        Layout.fillWidth: true
        label: "Password"
        glyph: Icons.lock
        obscured: true
        text: root.logic.password
        onEdited: text => root.logic.password = text
        onSubmitted: root.logic.login()
    }
    SignInLink {
        objectName: "loginForgotPassword"
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: -8
        label: "Forgot Password?"
        enabled: !root.logic.loading
        onClicked: root.logic.openForgotPassword()
    }
    SignInButton {
        objectName: "loginButton"
        Layout.fillWidth: true
        label: "Login"
        busyLabel: root.logic.busyText
        busy: root.logic.loading
        onClicked: root.logic.login()
    }
    SignInDivider {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
    }
    MorvaneGoogleButton {
        objectName: "loginGoogle"
        Layout.fillWidth: true
        busy: root.logic.loading
        busyLabel: root.logic.waitText
        onClicked: root.logic.googleLogin()
    }
    SignInLink {
        objectName: "loginCreateAccount"
        Layout.alignment: Qt.AlignHCenter
        label: "Create new account"
        enabled: !root.logic.loading
        onClicked: root.logic.openRegister()
    }
}
