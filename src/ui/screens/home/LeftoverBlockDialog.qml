import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// At the start, when a block of an earlier run still holds: reconnect under it, or lift it.
DialogFrame {
    id: dialog
    readonly property HomeTabState logic: Ui.homeTab

    objectName: "leftoverBlockDialog"
    title: Texts.homeLeftoverTitle
    visible: logic.leftoverOffer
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
            onClicked: dialog.logic.handleTap()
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
