import QtQuick
import QtQuick.Layouts
import Morvane

// One notification: a ringing bell in a tinted square, the title with its date, and the message.
Card {
    id: card
    property string title
    property string message
    property string dateText

    radius: MorvaneTheme.radiusNotificationCard
    implicitHeight: row.implicitHeight + 2 * MorvaneTheme.spacingXxl

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingXxl
        spacing: MorvaneTheme.iconGap

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: MorvaneTheme.controlSize
            Layout.preferredHeight: MorvaneTheme.controlSize
            radius: MorvaneTheme.radiusRow
            color: MorvaneTheme.iconCircleFill
            border.width: MorvaneTheme.outlineWidth
            border.color: MorvaneTheme.alpha(MorvaneTheme.accent, 0.5)
            Icon {
                anchors.centerIn: parent
                glyph: Icons.bellRinging
                size: MorvaneTheme.iconSize
                color: MorvaneTheme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: MorvaneTheme.notificationLineGap
            RowLayout {
                Layout.fillWidth: true
                spacing: MorvaneTheme.spacingL
                Text {
                    objectName: "notificationTitle"
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.labelSize
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "notificationDate"
                    Layout.alignment: Qt.AlignTop
                    visible: card.dateText !== ""
                    text: card.dateText
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.captionSize
                    font.bold: true
                    topPadding: MorvaneTheme.spacingXxs
                }
            }
            Text {
                objectName: "notificationMessage"
                Layout.fillWidth: true
                visible: text !== ""
                text: card.message
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.detailSize
                font.weight: Font.DemiBold
                lineHeight: 1.45
                wrapMode: Text.Wrap
            }
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: dateText === "" ? title + ". " + message : title + ", " + dateText + ". " + message
}
