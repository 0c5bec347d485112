import QtQuick
import QtQuick.Controls
import Morvane

// A text button of the sign-in pages ("Forgot Password?", "Create new account").
AbstractButton {
    id: button
    property string label

    implicitHeight: MorvaneTheme.smallButtonHeight
    implicitWidth: caption.implicitWidth + MorvaneTheme.spacingXxl
    hoverEnabled: true
    activeFocusOnTab: enabled
    text: label

    background: Rectangle {
        radius: MorvaneTheme.radiusMedium
        color: button.down ? MorvaneTheme.textButtonPressed
             : button.hovered ? MorvaneTheme.textButtonHovered
             : "transparent"
        border.width: button.visualFocus ? 1 : 0
        border.color: MorvaneTheme.accent
    }
    contentItem: Text {
        id: caption
        text: button.text
        textFormat: Text.PlainText
        color: MorvaneTheme.accent
        opacity: button.enabled ? 1 : 0.45
        font.pixelSize: MorvaneTheme.bodySize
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
