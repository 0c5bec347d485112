import QtQuick
import QtQuick.Controls
import Morvane

// The filled button of a page's main action: `tone` behind a bold label (the sign-in forms'
// actions, a retry, the plan card's way to sign in). Disabled and showing its busy label while a
// call runs.
AbstractButton {
    id: button
    property string label
    property string busyLabel
    property bool busy: false
    property color tone: MorvaneTheme.seed
    property color textColor: MorvaneTheme.textPrimary
    // The ring a keyboard focus draws: it must differ from the fill.
    property color focusColor: MorvaneTheme.textPrimary
    // A dialog's button is a little smaller: its corners and its label.
    property int radius: MorvaneTheme.radiusButton
    property int labelSize: MorvaneTheme.bodyLargeSize
    // An icon before the label (one of `Icons`), or none.
    property string glyph

    implicitHeight: MorvaneTheme.buttonHeight
    enabled: !busy
    hoverEnabled: true
    activeFocusOnTab: true
    text: busy ? busyLabel : label

    background: Rectangle {
        radius: button.radius
        color: button.tone
        opacity: !button.enabled ? 0.55 : button.down ? 0.8 : button.hovered ? 0.92 : 1
        border.width: button.visualFocus ? MorvaneTheme.focusWidth : 0
        border.color: button.focusColor
    }
    contentItem: Item {
        implicitWidth: button.glyph ? withGlyph.implicitWidth : caption.implicitWidth
        implicitHeight: caption.implicitHeight

        Text {
            id: caption
            anchors.fill: parent
            visible: !button.glyph
            text: button.text
            textFormat: Text.PlainText
            color: button.textColor
            font.pixelSize: button.labelSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        // The icon and the label together, centred in the button.
        Row {
            id: withGlyph
            anchors.centerIn: parent
            visible: !!button.glyph
            spacing: MorvaneTheme.spacingL
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: button.glyph
                size: MorvaneTheme.iconSizeMedium
                color: button.textColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: button.textColor
                font.pixelSize: button.labelSize
                font.bold: true
            }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
