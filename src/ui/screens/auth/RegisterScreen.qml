import QtQuick
import QtQuick.Layouts
import Morvane

// The registration page. Its state is this opening's own, handed over by the page stack.
SignInFrame {
    id: root
    property RegisterScreenState logic

    objectName: "registerPage"
    title: Texts.registerTitle
    heading: Texts.registerHeading
    subtitle: Texts.registerSubtitle
    focus: true

    SignInField {
        objectName: "registerFullName"
        Layout.fillWidth: true
        focus: true
        label: Texts.registerFullNameLabel
        glyph: Icons.person
        text: root.logic.fullName
        onEdited: text => root.logic.fullName = text
        onSubmitted: root.logic.registerUser()
    }
    SignInField {
        objectName: "registerEmail"
        Layout.fillWidth: true
        label: Texts.signInEmailLabel
        glyph: Icons.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: root.logic.email
        onEdited: text => root.logic.email = text
        onSubmitted: root.logic.registerUser()
    }
    SignInField {
        objectName: "registerPassword"
        Layout.fillWidth: true
        label: Texts.signInPasswordLabel
        glyph: Icons.lock
        obscured: true
        text: root.logic.password
        onEdited: text => root.logic.password = text
        onSubmitted: root.logic.registerUser()
    }
    PrimaryButton {
        objectName: "registerButton"
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingS
        label: Texts.registerButton
        busyLabel: root.logic.busyText
        busy: root.logic.loading
        onClicked: root.logic.registerUser()
    }
    SignInDivider {
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingS
        Layout.bottomMargin: MorvaneTheme.spacingS
    }
    MorvaneGoogleButton {
        objectName: "registerGoogle"
        Layout.fillWidth: true
        busy: root.logic.loading
        busyLabel: root.logic.waitText
        onClicked: root.logic.googleLogin()
    }
    SignInLink {
        objectName: "registerGoToLogin"
        Layout.alignment: Qt.AlignHCenter
        label: Texts.registerGoToLogin
        enabled: !root.logic.loading
        onClicked: root.logic.goToLogin()
    }
}
