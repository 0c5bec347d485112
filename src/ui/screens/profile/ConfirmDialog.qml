import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A question with "Cancel" and a filled answer. Escape and a click outside close it with no answer.
ProfileDialog {
    id: dialog
    property string message
    property string confirmText
    property color tone: MorvaneTheme.danger
    signal answered(bool yes)

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: answered(false)

    Text {
        objectName: dialog.objectName + "Message"
        Layout.fillWidth: true
        text: dialog.message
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
            onClicked: dialog.answered(false)
        },
        DialogButton {
            objectName: dialog.objectName + "Confirm"
            text: dialog.confirmText
            tone: dialog.tone
            filled: true
            onClicked: dialog.answered(true)
        }
    ]
}
