import QtQuick
import QtQuick.Layouts
import Morvane

// What the block is doing while the VPN is down: a lock and one line, in the danger colour.
Rectangle {
    id: notice
    property string text

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20
    radius: MorvaneTheme.radiusActionCard
    color: MorvaneTheme.alpha(MorvaneTheme.danger, 0.14)
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.dangerOutline

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, notice.width - 32)
        spacing: MorvaneTheme.spacingL
        Icon {
            glyph: Icons.lock
            size: MorvaneTheme.iconSizeSmall
            color: MorvaneTheme.danger
        }
        Text {
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.bodySize
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
