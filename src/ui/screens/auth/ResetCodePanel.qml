import QtQuick
import QtQuick.Layouts
import Morvane

// The reset page's second stage: the e-mailed code, "Verify Code" and "Resend Code".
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
            text: Texts.resetVerifyHeading
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSize
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: Texts.resetVerifyText
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            wrapMode: Text.Wrap
        }
        SignInField {
            id: firstField
            objectName: "resetCode"
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingXs
            label: Texts.resetCodeLabel
            glyph: Icons.pin
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            text: panel.logic.code
            onEdited: text => panel.logic.code = text
            onSubmitted: panel.logic.verifyCode()
        }
        PrimaryButton {
            objectName: "resetVerifyButton"
            Layout.fillWidth: true
            implicitHeight: MorvaneTheme.formButtonHeight
            label: Texts.resetVerifyButton
            busyLabel: panel.logic.waitText
            busy: panel.logic.loading
            onClicked: panel.logic.verifyCode()
        }
        SignInLink {
            objectName: "resetResendButton"
            Layout.alignment: Qt.AlignHCenter
            label: Texts.resetResendButton
            enabled: !panel.logic.loading
            onClicked: panel.logic.requestReset()
        }
    }
}
