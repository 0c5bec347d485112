import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A question with "Cancel" and a filled answer, over the state of this asking. Escape and a click
// outside close it with no answer.
DialogFrame {
    id: dialog
    property ConfirmState logic

    objectName: logic ? logic.objectName : ""
    title: logic ? logic.title : ""
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (logic) logic.dismiss()

    Text {
        objectName: dialog.objectName + "Message"
        Layout.fillWidth: true
        text: dialog.logic ? dialog.logic.message : ""
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.bodySize
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }

    actions: [
        DialogButton {
            objectName: dialog.objectName + "Cancel"
            text: Texts.profileCancelButton
            onClicked: dialog.logic.answer(false)
        },
        DialogButton {
            objectName: dialog.objectName + "Confirm"
            text: dialog.logic ? dialog.logic.confirmText : ""
            tone: MorvaneTheme.toneColor(dialog.logic ? dialog.logic.tone : Tone.Danger)
            filled: true
            onClicked: dialog.logic.answer(true)
        }
    ]
}
