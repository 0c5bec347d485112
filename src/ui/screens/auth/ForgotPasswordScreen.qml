import QtQuick
import QtQuick.Layouts
import Morvane

// The password-reset page: the e-mail field, then what the stage asks for. Its state is this
// opening's own, handed over by the page stack.
SignInFrame {
    id: root
    property ForgotPasswordScreenState logic

    objectName: "forgotPasswordPage"
    title: Texts.resetTitle
    heading: Texts.resetHeading
    subtitle: Texts.resetSubtitle
    logoSize: MorvaneTheme.signInLogoSmallSize
    focus: true

    SignInField {
        objectName: "resetEmail"
        Layout.fillWidth: true
        focus: true
        label: Texts.signInEmailLabel
        glyph: Icons.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        editable: root.logic.emailEditable
        text: root.logic.email
        onEdited: text => root.logic.email = text
        onSubmitted: root.logic.submit()
    }
    PrimaryButton {
        objectName: "resetSendButton"
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXs
        implicitHeight: MorvaneTheme.formButtonHeight
        visible: root.logic.stage === ForgotPasswordScreenState.Request
        label: Texts.resetSendCodeButton
        busyLabel: root.logic.waitText
        busy: root.logic.loading
        onClicked: root.logic.requestReset()
    }
    ResetCodePanel {
        objectName: "resetCodePanel"
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXs
        visible: root.logic.stage === ForgotPasswordScreenState.Verify
        logic: root.logic
    }
    NewPasswordPanel {
        objectName: "newPasswordPanel"
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXs
        visible: root.logic.stage === ForgotPasswordScreenState.NewPassword
        logic: root.logic
    }
}
