import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "Confirm account deletion": the e-mailed code, then the deletion, over this opening of the
// dialog. Escape is "Cancel", and only while nothing runs; a click outside does nothing.
DialogFrame {
    id: dialog
    property DeleteCodeState logic
    readonly property AccountDeletionFlow flow: logic ? logic.flow : null

    objectName: "deleteCodeDialog"
    title: Texts.profileDeleteCodeTitle
    closePolicy: flow && flow.deleting ? Popup.NoAutoClose : Popup.CloseOnEscape
    // What was typed goes with the dialog, however it closed.
    onClosed: {
        code.clear()
        if (logic && logic.open)
            flow.cancelCode()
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
        enabled: !dialog.flow.deleting
        onAccepted: dialog.flow.submitCode(text)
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
            enabled: !dialog.flow.deleting
            onClicked: dialog.flow.cancelCode()
        },
        DialogButton {
            objectName: "deleteCodeConfirm"
            text: Texts.profileDeleteButton
            filled: true
            tone: MorvaneTheme.danger
            enabled: !dialog.flow.deleting
            busy: dialog.flow.deleting
            onClicked: dialog.flow.submitCode(code.text)
        }
    ]
}
