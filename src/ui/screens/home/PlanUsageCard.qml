import QtQuick
import QtQuick.Layouts
import Morvane

// The plan's name and its data figures.
Card {
    id: card
    property string planName
    property string dataUsedText
    property string sessionRemainingText
    property string monthlyRemainingText

    radius: MorvaneTheme.radiusActionCard
    implicitHeight: lines.implicitHeight + 2 * MorvaneTheme.spacingXxl

    ColumnLayout {
        id: lines
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingXxl
        spacing: MorvaneTheme.spacingS

        RowLayout {
            spacing: MorvaneTheme.spacingL
            Icon {
                glyph: Icons.premium
                size: MorvaneTheme.iconSize
                color: MorvaneTheme.accent
            }
            Text {
                objectName: "planName"
                Layout.fillWidth: true
                text: card.planName
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.bodyLargeSize
                font.bold: true
                elide: Text.ElideRight
            }
        }
        Repeater {
            model: [card.dataUsedText, card.sessionRemainingText, card.monthlyRemainingText]
            Text {
                required property string modelData
                visible: modelData !== ""
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.detailSize
                elide: Text.ElideRight
            }
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: joined([planName, dataUsedText, sessionRemainingText, monthlyRemainingText])
    // The lines shown, as one name.
    function joined(lines) {
        return lines.filter(line => line !== "").join(", ")
    }
}
