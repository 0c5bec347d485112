import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A link as a card: an icon in a tinted circle, a title over a subtitle, and a chevron.
AbstractButton {
    id: button
    property string glyph
    property string title
    property string subtitle

    implicitHeight: 72
    hoverEnabled: true
    activeFocusOnTab: true
    leftPadding: 16
    rightPadding: 14

    background: Rectangle {
        radius: MorvaneTheme.radiusActionCard
        color: MorvaneTheme.infoCard
        opacity: button.down ? 0.85 : 1
        border.width: button.visualFocus || button.hovered ? 1 : 0
        border.color: Qt.rgba(MorvaneTheme.planBlue.r, MorvaneTheme.planBlue.g, MorvaneTheme.planBlue.b, 0.7)
    }
    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: Qt.rgba(MorvaneTheme.planBlue.r, MorvaneTheme.planBlue.g, MorvaneTheme.planBlue.b, 0.14)
            Icon {
                anchors.centerIn: parent
                glyph: button.glyph
                size: 22
                color: MorvaneTheme.planBlue
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: button.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: button.subtitle
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.54)
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Icon {
            glyph: Icons.chevronRight
            size: 24
            color: Qt.rgba(1, 1, 1, 0.54)
        }
    }

    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
