import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A full-width button of the profile: filled in its tone, or outlined; while busy it is disabled
// and shows a small progress ring and `busyText` instead of its icon and label.
Button {
    id: button
    property string glyph
    property color tone: MorvaneTheme.accent
    property bool filled: false
    property bool busy: false
    property string busyText

    enabled: !busy
    implicitHeight: MorvaneTheme.rowHeight
    hoverEnabled: true
    activeFocusOnTab: enabled

    background: Rectangle {
        radius: MorvaneTheme.radiusWideButton
        color: button.filled ? button.tone : MorvaneTheme.alpha(button.tone, button.hovered ? 0.14 : 0.08)
        opacity: button.down ? 0.85 : button.enabled ? 1 : 0.6
        border.width: button.filled ? (button.visualFocus ? MorvaneTheme.focusWidth : 0) : (button.visualFocus ? MorvaneTheme.focusWidth : 1.2)
        border.color: button.filled ? MorvaneTheme.textPrimary : button.tone
    }
    contentItem: Item {
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: MorvaneTheme.spacingL
            BusyIndicator {
                visible: button.busy
                running: button.busy
                Layout.preferredWidth: MorvaneTheme.iconSizeMedium
                Layout.preferredHeight: MorvaneTheme.iconSizeMedium
                Accessible.ignored: true
            }
            Icon {
                visible: !button.busy
                glyph: button.glyph
                size: MorvaneTheme.iconSizeRow
                color: button.filled ? MorvaneTheme.textPrimary : button.tone
            }
            Text {
                text: button.busy ? button.busyText : button.text
                textFormat: Text.PlainText
                color: button.filled ? MorvaneTheme.textPrimary : button.tone
                font.pixelSize: MorvaneTheme.labelSize
                font.bold: true
            }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: busy ? busyText : text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
