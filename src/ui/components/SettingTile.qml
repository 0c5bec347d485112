import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A full-width settings row: an icon in a blue circle, a title with an optional subtitle, and a
// chevron; a tap anywhere runs it. With `switchable`, a switch stands in for the chevron and only
// the switch reacts.
AbstractButton {
    id: tile
    property string glyph
    property string title
    property string subtitle
    property bool switchable: false
    property bool switchOn: false
    // The subtitle on one line, cut with an ellipsis, instead of wrapping.
    property bool singleLineSubtitle: false
    signal switchToggled(bool on)

    implicitHeight: Math.max(MorvaneTheme.settingTileMinHeight, row.implicitHeight + 2 * MorvaneTheme.controlPadding)
    hoverEnabled: !switchable
    activeFocusOnTab: !switchable
    focusPolicy: switchable ? Qt.NoFocus : Qt.StrongFocus
    leftPadding: MorvaneTheme.cardLeftPadding
    rightPadding: MorvaneTheme.cardRightPadding

    background: Rectangle {
        radius: MorvaneTheme.radiusSettingTile
        color: MorvaneTheme.panel
        border.width: tile.visualFocus || tile.hovered ? 1 : 0
        border.color: MorvaneTheme.focusOutline
        opacity: tile.down ? 0.85 : 1
    }

    contentItem: RowLayout {
        id: row
        spacing: MorvaneTheme.iconGap
        Rectangle {
            Layout.preferredWidth: MorvaneTheme.iconBoxSize
            Layout.preferredHeight: MorvaneTheme.iconBoxSize
            radius: MorvaneTheme.iconBoxSize / 2
            color: MorvaneTheme.alpha(MorvaneTheme.seed, 0.13)
            Icon {
                anchors.centerIn: parent
                glyph: tile.glyph
                size: MorvaneTheme.iconSizeMedium
                color: MorvaneTheme.seed
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.titleGap
            Text {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.bodyLargeSize
                font.bold: true
                // A long name takes a second line rather than lose its end.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: tile.subtitle.trim() !== ""
                text: tile.subtitle
                textFormat: Text.PlainText
                color: MorvaneTheme.textMuted
                font.pixelSize: MorvaneTheme.footnoteSize
                font.weight: Font.DemiBold
                wrapMode: tile.singleLineSubtitle ? Text.NoWrap : Text.Wrap
                elide: tile.singleLineSubtitle ? Text.ElideRight : Text.ElideNone
            }
        }
        Icon {
            visible: !tile.switchable
            glyph: Icons.chevronRight
            size: MorvaneTheme.iconSizeLarge
            color: MorvaneTheme.textInactive
        }
        Switch {
            id: toggle
            objectName: tile.objectName + "Switch"
            visible: tile.switchable
            // The state object holds the value: a click asks for the change and the binding shows it.
            checkable: false
            checked: tile.switchOn
            onClicked: tile.switchToggled(!tile.switchOn)
            indicator: Rectangle {
                implicitWidth: MorvaneTheme.switchWidth
                implicitHeight: MorvaneTheme.switchHeight
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: height / 2
                color: toggle.checked ? MorvaneTheme.connected : MorvaneTheme.switchTrackOff
                border.width: toggle.visualFocus ? MorvaneTheme.focusWidth : 0
                border.color: MorvaneTheme.textPrimary
                Behavior on color { ColorAnimation { duration: 120 } }
                Rectangle {
                    width: MorvaneTheme.switchKnobSize
                    height: MorvaneTheme.switchKnobSize
                    radius: MorvaneTheme.radiusMedium
                    y: 3
                    x: toggle.checked ? parent.width - width - 3 : 3
                    color: MorvaneTheme.textPrimary
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
            Accessible.role: Accessible.CheckBox
            Accessible.name: tile.title
            Accessible.checkable: true
            Accessible.checked: checked
            Accessible.onToggleAction: clicked()
            Accessible.onPressAction: clicked()
        }
    }

    Accessible.role: switchable ? Accessible.Grouping : Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (enabled && !switchable) clicked()
    Keys.onReturnPressed: if (!switchable) clicked()
    Keys.onEnterPressed: if (!switchable) clicked()
}
