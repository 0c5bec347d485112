import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// Hands the choice of server to smart connect: a bolt in a blue ring, the title over its line,
// and a chevron.
AbstractButton {
    id: tile
    readonly property string title: Texts.smartConnectTitle
    readonly property string subtitle: Texts.serversSmartConnectSubtitle

    implicitHeight: MorvaneTheme.smartConnectHeight
    hoverEnabled: true
    activeFocusOnTab: true
    leftPadding: MorvaneTheme.controlPadding
    rightPadding: MorvaneTheme.spacingXl

    background: Card {
        radius: MorvaneTheme.radiusTile
        opacity: tile.down ? 0.85 : 1.0
        Rectangle {
            anchors.fill: parent
            radius: MorvaneTheme.radiusTile
            color: "transparent"
            border.width: tile.visualFocus || tile.hovered ? 1 : 0
            border.color: MorvaneTheme.focusOutline
        }
    }

    contentItem: RowLayout {
        spacing: MorvaneTheme.spacingXl
        Rectangle {
            implicitWidth: MorvaneTheme.iconBoxSize
            implicitHeight: MorvaneTheme.iconBoxSize
            radius: MorvaneTheme.iconBoxSize / 2
            color: "transparent"
            border.width: 1.5
            border.color: MorvaneTheme.accent
            Icon {
                anchors.centerIn: parent
                glyph: Icons.bolt
                size: MorvaneTheme.iconSizeMedium
                color: MorvaneTheme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.spacingXxs
            Text {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.labelSize
                font.weight: Font.Black
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.footnoteSize
                elide: Text.ElideRight
            }
        }
        Icon {
            glyph: Icons.chevronRight
            size: MorvaneTheme.iconSizeLarge
            color: MorvaneTheme.textSecondary
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
