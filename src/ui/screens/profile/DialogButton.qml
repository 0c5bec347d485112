import QtQuick
import QtQuick.Controls
import Morvane

// An action of a profile dialog: a plain text button, or `filled` in its tone; while busy a
// small progress ring stands in for the label.
Button {
    id: button
    property color tone: MorvaneTheme.accent
    property bool filled: false
    property bool busy: false

    implicitHeight: MorvaneTheme.controlSize
    implicitWidth: Math.max(MorvaneTheme.dialogButtonMinWidth, label.implicitWidth + 2 * MorvaneTheme.cardPadding)
    hoverEnabled: true
    activeFocusOnTab: enabled

    background: Rectangle {
        radius: MorvaneTheme.radiusControl
        color: button.filled ? button.tone
                             : button.hovered ? MorvaneTheme.alpha(button.tone, 0.12)
                                              : "transparent"
        opacity: button.down ? 0.85 : button.enabled || button.busy ? 1 : 0.45
        border.width: button.visualFocus ? MorvaneTheme.focusWidth : 0
        border.color: MorvaneTheme.textPrimary
    }
    contentItem: Item {
        Text {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            textFormat: Text.PlainText
            color: button.filled ? MorvaneTheme.textPrimary : button.tone
            font.pixelSize: MorvaneTheme.labelSize
            font.bold: true
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: MorvaneTheme.iconSize
            height: MorvaneTheme.iconSize
            Accessible.ignored: true
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
