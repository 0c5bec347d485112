import QtQuick
import QtQuick.Layouts
import Morvane

// The plan code as a small gold pill with the premium icon.
Rectangle {
    id: badge
    property string text

    implicitWidth: row.implicitWidth + 2 * MorvaneTheme.spacingXl
    implicitHeight: MorvaneTheme.planBadgeHeight
    radius: height / 2
    color: MorvaneTheme.planBadgeFill

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: MorvaneTheme.spacingS
        Icon {
            glyph: Icons.premium
            size: MorvaneTheme.iconSizeChip
            color: MorvaneTheme.planBadgeText
        }
        Text {
            text: badge.text
            textFormat: Text.PlainText
            color: MorvaneTheme.planBadgeText
            font.pixelSize: MorvaneTheme.detailSize
            font.bold: true
            font.letterSpacing: 0.6
        }
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
