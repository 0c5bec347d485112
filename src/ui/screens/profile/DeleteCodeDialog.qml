import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "Confirm account deletion": the e-mailed code, then the deletion. Escape is "Cancel", and only
// while nothing runs; a click outside does nothing.
DialogFrame {
    id: dialog
    readonly property AccountDeletionFlow logic: Ui.profile.deletion

    objectName: "deleteCodeDialog"
    title: Texts.profileDeleteCodeTitle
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
        text: Texts.profileDeleteCodeText
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.bodySize
        wrapMode: Text.Wrap
    }
    DialogField {
        id: code
        objectName: "deleteCodeField"
        Layout.fillWidth: true
        label: Texts.profileDeleteCodeLabel
        inputMethodHints: Qt.ImhDigitsOnly
        maximumLength: 6
        enabled: !dialog.logic.deleting
        onAccepted: dialog.logic.submitCode(text)
    }
    Text {
        Layout.fillWidth: true
        text: Texts.profileDeleteCodeWarning
        textFormat: Text.PlainText
        color: MorvaneTheme.danger
        font.pixelSize: MorvaneTheme.detailSize
        font.bold: true
        wrapMode: Text.Wrap
    }

    actions: [
        DialogButton {
            objectName: "deleteCodeCancel"
            text: Texts.profileCancelButton
            enabled: !dialog.logic.deleting
            onClicked: dialog.logic.cancelCode()
        },
        DialogButton {
            objectName: "deleteCodeConfirm"
            text: Texts.profileDeleteButton
            filled: true
            tone: MorvaneTheme.danger
            enabled: !dialog.logic.deleting
            busy: dialog.logic.deleting
            onClicked: dialog.logic.submitCode(code.text)
        }
    ]
}
