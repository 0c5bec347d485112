import QtQuick
import QtQuick.Layouts
import Morvane

// One line the user must not miss, with its icon, in its tone: by default what the block is doing
// while the VPN is down (a lock, in the danger colour).
Rectangle {
    id: notice
    property string text
    property string glyph: Icons.lock
    property color tone: MorvaneTheme.danger

    implicitWidth: row.implicitWidth + 2 * MorvaneTheme.spacingXxl
    implicitHeight: row.implicitHeight + 2 * MorvaneTheme.spacingL
    radius: MorvaneTheme.radiusActionCard
    color: MorvaneTheme.alpha(notice.tone, 0.14)
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.alpha(notice.tone, 0.45)

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, notice.width - 2 * MorvaneTheme.spacingXxl)
        spacing: MorvaneTheme.spacingL
        Icon {
            glyph: notice.glyph
            size: MorvaneTheme.iconSizeSmall
            color: notice.tone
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
