import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The bell's page: the notifications of the current identity, newest first, marked read on opening.
Item {
    id: root
    property NotificationsScreenState logic

    ScreenBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageTopBar {
            Layout.fillWidth: true
            title: "Notifications"
            IconButton {
                id: refreshButton
                objectName: "notificationsRefresh"
                glyph: Icons.refresh
                accessibleName: "Refresh"
                enabled: !root.logic.refreshing
                opacity: enabled ? 1 : 0.5
                onClicked: root.logic.refresh()
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: accessibleName
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "notificationsSpinner"
                anchors.centerIn: parent
                running: root.logic.body === NotificationsScreenState.Loading
                visible: running
                palette.dark: MorvaneTheme.accent
                Accessible.name: "Loading notifications"
            }

            ListView {
                id: list
                objectName: "notificationsList"
                anchors.fill: parent
                visible: root.logic.body !== NotificationsScreenState.Loading
                clip: true
                spacing: 12
                topMargin: MorvaneTheme.pagePadding
                bottomMargin: MorvaneTheme.pagePadding
                boundsBehavior: Flickable.DragOverBounds
                model: root.logic.body === NotificationsScreenState.List ? root.logic.model : null
                ScrollBar.vertical: ScrollBar { Accessible.ignored: true }
                Accessible.role: Accessible.List
                Accessible.name: "Notifications"

                header: Item {
                    width: list.width
                    height: emptyState.visible ? emptyState.height + 80 : 0
                    NotificationsEmptyState {
                        id: emptyState
                        objectName: "notificationsEmptyState"
                        visible: root.logic.body === NotificationsScreenState.Failed
                                 || root.logic.body === NotificationsScreenState.Empty
                        y: 80
                        width: Math.min(parent.width - 44, MorvaneTheme.contentMaxWidth)
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: root.logic.body === NotificationsScreenState.Failed ? Icons.wifiOff : Icons.bell
                        title: root.logic.emptyTitle
                        message: root.logic.emptyMessage
                    }
                }

                delegate: NotificationCard {
                    required title
                    required message
                    required dateText
                    required property int index
                    objectName: "notificationCard" + index
                    x: (list.width - width) / 2
                    width: Math.min(list.width - 2 * MorvaneTheme.pagePadding, MorvaneTheme.contentMaxWidth)
                }
            }

            PullToRefresh {
                view: list
                running: root.logic.pulling
                onTriggered: root.logic.pullRefresh()
            }
        }
    }
    focus: true
    Keys.onEscapePressed: Ui.navigator.back()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            root.logic.refresh()
            event.accepted = true
        }
    }
}
