import QtQuick
import QtQuick.Controls
import Morvane

// The window-wide transient message at the bottom, above every dialog.
Popup {
    id: bar
    readonly property MessageBar logic: Ui.messages

    objectName: "messageBar"
    // Over the whole window, wherever it was made.
    parent: Overlay.overlay
    z: 1000
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    visible: logic.visible
    x: (parent.width - width) / 2
    // At the bottom of the window; above the bottom bar while the home screen shows it.
    y: parent.height - height - (Ui.navigator.homeOnTop ? 84 : 20)
    width: Math.min(parent.width - 2 * MorvaneTheme.spacingXxl, MorvaneTheme.messageMaxWidth)
    padding: MorvaneTheme.controlPadding

    background: Rectangle {
        radius: MorvaneTheme.radiusControl
        color: MorvaneTheme.messageFill
        border.width: MorvaneTheme.outlineWidth
        border.color: MorvaneTheme.outline
    }
    contentItem: Text {
        text: bar.logic.text
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.bodySize
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }
}
