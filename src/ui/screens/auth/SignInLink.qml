import QtQuick
import QtQuick.Controls
import Morvane

// A text button of the sign-in pages ("Forgot Password?", "Create new account").
AbstractButton {
    id: button
    property string label

    implicitHeight: 40
    implicitWidth: caption.implicitWidth + 16
    hoverEnabled: true
    activeFocusOnTab: enabled
    text: label

    background: Rectangle {
        radius: 10
        color: button.down ? Qt.rgba(1, 1, 1, 0.08) : button.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        border.width: button.visualFocus ? 1 : 0
        border.color: MorvaneTheme.accent
    }
    contentItem: Text {
        id: caption
        text: button.text
        textFormat: Text.PlainText
        color: MorvaneTheme.accent
        opacity: button.enabled ? 1 : 0.45
        font.pixelSize: 14
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
