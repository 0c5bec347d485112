import QtQuick
import QtQuick.Controls
import Morvane

// The full-width action of a sign-in form: blue, or the lighter accent blue; disabled and showing
// its busy label while a call runs.
AbstractButton {
    id: button
    property string label
    property string busyLabel
    property bool busy: false
    property bool accent: false

    implicitHeight: 54
    enabled: !busy
    hoverEnabled: true
    activeFocusOnTab: true
    text: busy ? busyLabel : label

    background: Rectangle {
        radius: 14
        color: button.accent ? MorvaneTheme.accent : MorvaneTheme.seed
        opacity: !button.enabled ? 0.55 : button.down ? 0.8 : button.hovered ? 0.92 : 1
        border.width: button.visualFocus ? 2 : 0
        border.color: MorvaneTheme.textPrimary
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.bodyLargeSize
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
