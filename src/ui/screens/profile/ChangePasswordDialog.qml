import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "Change Password": the three fields as typed, a failure shown inside, everything disabled while
// the change runs. Escape is "Cancel", and only while nothing runs; a click outside does nothing.
DialogFrame {
    id: dialog
    property ChangePasswordDialogState logic

    objectName: "changePasswordDialog"
    title: Texts.profileChangePasswordTitle
    closePolicy: logic && logic.saving ? Popup.NoAutoClose : Popup.CloseOnEscape
    // What was typed goes with the dialog (made for this opening), however it closed.
    onClosed: {
        current.clear()
        newPassword.clear()
        confirm.clear()
        if (logic)
            logic.cancel()
    }
    onAboutToShow: current.forceActiveFocus()

    function submit() {
        dialog.forceActiveFocus()
        logic.submit(current.text, newPassword.text, confirm.text)
    }

    Rectangle {
        objectName: "changePasswordError"
        visible: dialog.logic.errorText !== ""
        Layout.fillWidth: true
        implicitHeight: errorLabel.implicitHeight + MorvaneTheme.panelPadding
        radius: MorvaneTheme.radiusControl
        color: MorvaneTheme.alpha(MorvaneTheme.danger, 0.12)
        border.width: 1
        border.color: MorvaneTheme.dangerOutline
        Text {
            id: errorLabel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: MorvaneTheme.spacingXl
            text: dialog.logic.errorText
            textFormat: Text.PlainText
            color: MorvaneTheme.danger
            font.pixelSize: MorvaneTheme.detailSize
            font.bold: true
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
    DialogField {
        id: current
        objectName: "currentPasswordField"
        Layout.fillWidth: true
        label: Texts.profileCurrentPasswordLabel
        echoMode: TextInput.Password
        passwordCharacter: "•"
        enabled: !dialog.logic.saving
        onAccepted: newPassword.forceActiveFocus()
    }
    DialogField {
        id: newPassword
        objectName: "newPasswordField"
        Layout.fillWidth: true
        label: Texts.profileNewPasswordLabel
        echoMode: TextInput.Password
        passwordCharacter: "•"
        enabled: !dialog.logic.saving
        onAccepted: confirm.forceActiveFocus()
    }
    DialogField {
        id: confirm
        objectName: "confirmPasswordField"
        Layout.fillWidth: true
        label: Texts.profileConfirmPasswordLabel
        echoMode: TextInput.Password
        passwordCharacter: "•"
        enabled: !dialog.logic.saving
        onAccepted: if (!dialog.logic.saving) dialog.submit()
    }

    actions: [
        DialogButton {
            objectName: "changePasswordCancel"
            text: Texts.profileCancelButton
            enabled: !dialog.logic.saving
            onClicked: dialog.logic.cancel()
        },
        DialogButton {
            objectName: "changePasswordSave"
            text: Texts.profileSaveButton
            filled: true
            tone: MorvaneTheme.seed
            enabled: !dialog.logic.saving
            busy: dialog.logic.saving
            onClicked: dialog.submit()
        }
    ]
}
