import QtQuick
import Morvane

// The state pill: a dot and a word in the state colour.
Rectangle {
    id: pill
    property string text
    property color tone

    implicitWidth: row.implicitWidth + 2 * MorvaneTheme.controlPadding
    implicitHeight: MorvaneTheme.pillHeight
    radius: height / 2
    color: MorvaneTheme.alpha(tone, 0.16)
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.alpha(tone, 0.35)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: MorvaneTheme.spacingM
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: MorvaneTheme.spacingM
            height: MorvaneTheme.spacingM
            radius: width / 2
            color: pill.tone
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            color: pill.tone
            font.pixelSize: MorvaneTheme.detailSize
            font.bold: true
        }
    }
    Behavior on tone { ColorAnimation { duration: 220 } }

    Accessible.role: Accessible.StaticText
    Accessible.name: Texts.homeStatusName.arg(text)
}
