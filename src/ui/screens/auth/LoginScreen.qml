import QtQuick
import QtQuick.Layouts
import Morvane

// The sign-in page. Its state is this opening's own, handed over by the page stack.
SignInFrame {
    id: root
    property LoginScreenState logic

    objectName: "loginPage"
    title: Texts.loginTitle
    heading: Texts.loginHeading
    subtitle: Texts.loginSubtitle
    focus: true

    SignInField {
        objectName: "loginEmail"
        Layout.fillWidth: true
        focus: true
        label: Texts.signInEmailLabel
        glyph: Icons.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.logic.email
        onEdited: text => root.logic.email = text
        onSubmitted: root.logic.login()
    }
    SignInField {
        objectName: "loginPassword"
        Layout.fillWidth: true
        label: Texts.signInPasswordLabel
        glyph: Icons.lock
        obscured: true
        text: root.logic.password
        onEdited: text => root.logic.password = text
        onSubmitted: root.logic.login()
    }
    SignInLink {
        objectName: "loginForgotPassword"
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: -MorvaneTheme.spacingM
        label: Texts.loginForgotPassword
        enabled: !root.logic.loading
        onClicked: root.logic.openForgotPassword()
    }
    PrimaryButton {
        objectName: "loginButton"
        Layout.fillWidth: true
        label: Texts.loginButton
        busyLabel: root.logic.busyText
        busy: root.logic.loading
        onClicked: root.logic.login()
    }
    SignInDivider {
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingS
        Layout.bottomMargin: MorvaneTheme.spacingS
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
        label: Texts.loginCreateAccount
        enabled: !root.logic.loading
        onClicked: root.logic.openRegister()
    }
}
