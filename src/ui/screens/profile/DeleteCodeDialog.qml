import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "Confirm account deletion": the e-mailed code, then the deletion. Escape is "Cancel", and only
// while nothing runs; a click outside does nothing.
ProfileDialog {
    id: dialog
    readonly property AccountDeletionFlow logic: Ui.profile.deletion

    objectName: "deleteCodeDialog"
    title: "Confirm account deletion"
    visible: logic.codeDialogOpen
    closePolicy: logic.deleting ? Popup.NoAutoClose : Popup.CloseOnEscape
    // What was typed goes with the dialog, however it closed.
    onClosed: {
        code.clear()
        logic.cancelCode()
    }
    onAboutToShow: code.forceActiveFocus()

    Text {
        Layout.fillWidth: true
        text: "Enter the 6-digit code sent to your email."
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.bodySize
        wrapMode: Text.Wrap
    }
    DialogField {
        id: code
        objectName: "deleteCodeField"
        Layout.fillWidth: true
        label: "Email code"
        inputMethodHints: Qt.ImhDigitsOnly
        maximumLength: 6
        enabled: !dialog.logic.deleting
        onAccepted: dialog.logic.submitCode(text)
    }
    Text {
        Layout.fillWidth: true
        text: "This action signs you out and cannot be undone."
        textFormat: Text.PlainText
        color: MorvaneTheme.danger
        font.pixelSize: MorvaneTheme.detailSize
        font.bold: true
        wrapMode: Text.Wrap
    }

    actions: [
        DialogButton {
            objectName: "deleteCodeCancel"
            text: "Cancel"
            enabled: !dialog.logic.deleting
            onClicked: dialog.logic.cancelCode()
        },
        DialogButton {
            objectName: "deleteCodeConfirm"
            text: "Delete"
            filled: true
            tone: MorvaneTheme.danger
            enabled: !dialog.logic.deleting
            busy: dialog.logic.deleting
            onClicked: dialog.logic.submitCode(code.text)
        }
    ]
}
