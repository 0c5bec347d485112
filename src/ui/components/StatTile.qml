import QtQuick
import QtQuick.Layouts
import Morvane

// One figure of the statistics row: an icon, the value and its label.
Card {
    id: tile
    property string glyph
    property string value
    property string label

    radius: MorvaneTheme.radiusTile
    implicitHeight: MorvaneTheme.statTileHeight

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingL
        spacing: MorvaneTheme.spacingXs
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: tile.glyph
            size: MorvaneTheme.iconSize
            color: MorvaneTheme.accent
        }
        Text {
            Layout.fillWidth: true
            text: tile.value
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.detailSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            Layout.fillWidth: true
            text: tile.label
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.captionSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value
}
