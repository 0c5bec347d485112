import QtQuick
import QtQuick.Controls
import Morvane

// One row of the side menu: a white icon and a white bold title.
ItemDelegate {
    id: row
    property string glyph
    property string title

    implicitHeight: MorvaneTheme.rowHeight
    leftPadding: MorvaneTheme.panelPadding
    hoverEnabled: true

    background: Rectangle {
        color: row.down ? MorvaneTheme.menuItemPressed
             : row.hovered || row.visualFocus ? MorvaneTheme.menuItemHovered
             : "transparent"
    }
    contentItem: Row {
        spacing: MorvaneTheme.pagePadding
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: row.glyph
            size: MorvaneTheme.drawerIconSize
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.labelSize
            font.bold: true
        }
    }

    Accessible.role: Accessible.MenuItem
    Accessible.name: title
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
