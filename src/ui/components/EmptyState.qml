import QtQuick
import QtQuick.Layouts
import Morvane

// A card that stands in for a list with nothing to show: a large icon, a title and a message.
Card {
    id: empty
    property string glyph
    property string title
    property string message

    radius: MorvaneTheme.radiusEmptyState
    implicitHeight: column.implicitHeight + 2 * MorvaneTheme.spacingHuge

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: MorvaneTheme.spacingHuge
        spacing: MorvaneTheme.spacingXl
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: empty.glyph
            size: MorvaneTheme.iconSizeDisplay
            color: MorvaneTheme.accent
        }
        Text {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            text: empty.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSize
            font.weight: Font.Black
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "emptyStateMessage"
            Layout.fillWidth: true
            text: empty.message
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.bodySize
            font.weight: Font.DemiBold
            lineHeight: 1.4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + message
}
