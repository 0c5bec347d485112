import QtQuick
import QtQuick.Layouts
import Morvane

// The reset page's last stage: the new password twice and "Reset Password".
Card {
    id: panel
    property ForgotPasswordScreenState logic

    implicitHeight: column.implicitHeight + 2 * MorvaneTheme.spacingXxxl
    // The stage has just come: typing goes on in its first field.
    onVisibleChanged: if (visible) firstField.forceActiveFocus()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingXxxl
        spacing: MorvaneTheme.spacingXl

        Text {
            Layout.fillWidth: true
            text: Texts.resetNewPasswordHeading
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSize
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SignInField {
            id: firstField
            objectName: "resetNewPassword"
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingXs
            label: Texts.resetNewPasswordLabel
            glyph: Icons.lock
            obscured: true
            text: panel.logic.newPassword
            onEdited: text => panel.logic.newPassword = text
            onSubmitted: panel.logic.resetPassword()
        }
        SignInField {
            objectName: "resetConfirmPassword"
            Layout.fillWidth: true
            label: Texts.resetConfirmPasswordLabel
            glyph: Icons.lockReset
            obscured: true
            text: panel.logic.confirmPassword
            onEdited: text => panel.logic.confirmPassword = text
            onSubmitted: panel.logic.resetPassword()
        }
        PrimaryButton {
            objectName: "resetPasswordButton"
            Layout.fillWidth: true
            implicitHeight: MorvaneTheme.formButtonHeight
            tone: MorvaneTheme.accent
            label: Texts.resetPasswordButton
            busyLabel: panel.logic.waitText
            busy: panel.logic.loading
            onClicked: panel.logic.resetPassword()
        }
    }
}
