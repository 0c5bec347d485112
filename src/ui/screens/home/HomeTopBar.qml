import QtQuick
import Morvane

// Menu button, title, and the bell with the unread badge.
Item {
    id: bar
    property string badgeText
    signal menuClicked()
    signal notificationsClicked()

    implicitHeight: MorvaneTheme.barHeight

    IconButton {
        objectName: "menuButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.menu
        accessibleName: Texts.homeMenuButton
        onClicked: bar.menuClicked()
    }
    Text {
        anchors.centerIn: parent
        text: Texts.appName
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.barTitleSize
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    IconButton {
        id: bell
        objectName: "notificationsButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.bell
        accessibleName: bar.badgeText === "" ? Texts.notificationsTitle
                                               : Texts.homeNotificationsUnread.arg(bar.badgeText)
        onClicked: bar.notificationsClicked()

        Rectangle {
            objectName: "unreadBadge"
            visible: bar.badgeText !== ""
            x: parent.width - width / 2 - 6
            y: -2
            height: MorvaneTheme.unreadBadgeSize
            width: Math.max(MorvaneTheme.unreadBadgeSize, badgeLabel.implicitWidth + MorvaneTheme.unreadBadgePadding)
            radius: height / 2
            color: MorvaneTheme.danger
            Text {
                id: badgeLabel
                anchors.centerIn: parent
                text: bar.badgeText
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.microSize
                font.bold: true
            }
        }
    }
}
