import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// At the start, when a block of an earlier run still holds: reconnect under it, or lift it. Open
// while the offer stands; its buttons are the only way out.
DialogFrame {
    id: dialog
    property LeftoverBlockState logic

    objectName: "leftoverBlockDialog"
    title: Texts.homeLeftoverTitle
    closePolicy: Popup.NoAutoClose

    Text {
        objectName: "leftoverBlockMessage"
        Layout.fillWidth: true
        text: Texts.homeLeftoverMessage
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.bodySize
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }

    actions: [
        DialogButton {
            objectName: "liftBlockButton"
            text: Texts.homeLeftoverLiftButton
            onClicked: dialog.logic.liftBlock()
        },
        DialogButton {
            objectName: "reconnectButton"
            text: Texts.homeLeftoverReconnectButton
            tone: MorvaneTheme.seed
            filled: true
            onClicked: dialog.logic.reconnect()
        }
    ]
}
