import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The bell's page: the notifications of the current identity, newest first, marked read on opening.
ScrollPage {
    id: root
    property NotificationsScreenState logic

    title: Texts.notificationsTitle
    scroller.objectName: "notificationsList"
    topPadding: MorvaneTheme.pagePadding
    bottomPadding: MorvaneTheme.pagePadding
    focus: true
    refreshable: true
    onRefreshRequested: root.logic.refresh()
    pullToRefresh: true
    pulling: root.logic.pulling
    onPulled: root.logic.pullRefresh()

    actions: IconButton {
        objectName: "notificationsRefresh"
        glyph: Icons.refresh
        accessibleName: Texts.refreshButton
        enabled: !root.logic.refreshing
        opacity: enabled ? 1 : 0.5
        onClicked: root.logic.refresh()
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: accessibleName
    }

    overlay: BusyIndicator {
        objectName: "notificationsSpinner"
        anchors.centerIn: parent
        running: root.logic.body === NotificationsScreenState.Loading
        visible: running
        palette.dark: MorvaneTheme.accent
        Accessible.name: Texts.notificationsLoading
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: root.logic.body !== NotificationsScreenState.Loading
        spacing: MorvaneTheme.listSpacing
        Accessible.role: Accessible.List
        Accessible.name: Texts.notificationsTitle

        EmptyState {
            objectName: "notificationsEmptyState"
            visible: root.logic.body === NotificationsScreenState.Failed
                     || root.logic.body === NotificationsScreenState.Empty
            // 80 px below the top of the list, 22 px from the page's sides.
            Layout.topMargin: MorvaneTheme.emptyStateTopMargin
            Layout.fillWidth: true
            Layout.leftMargin: MorvaneTheme.panelPadding - MorvaneTheme.pagePadding
            Layout.rightMargin: MorvaneTheme.panelPadding - MorvaneTheme.pagePadding
            glyph: root.logic.body === NotificationsScreenState.Failed ? Icons.wifiOff : Icons.bell
            title: root.logic.emptyTitle
            message: root.logic.emptyMessage
        }

        Repeater {
            model: root.logic.body === NotificationsScreenState.List ? root.logic.model : null
            NotificationCard {
                required title
                required message
                required dateText
                required property int index
                objectName: "notificationCard" + index
                Layout.fillWidth: true
            }
        }
    }
}
