import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The home tab: connect and disconnect, and everything about the current connection.
Item {
    id: tab
    readonly property HomeTabState logic: Ui.homeTab
    property bool animate: true
    signal menuRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HomeTopBar {
            Layout.fillWidth: true
            Layout.leftMargin: MorvaneTheme.spacingXl
            Layout.rightMargin: MorvaneTheme.spacingXl
            badgeText: tab.logic.badgeText
            onMenuClicked: tab.menuRequested()
            onNotificationsClicked: Ui.home.openNotifications()
        }

        Flickable {
            id: scroller
            objectName: "homeScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            // Always scrollable, so pull-to-refresh works however tall the window is.
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

            ColumnLayout {
                id: column
                x: MorvaneTheme.pagePadding
                y: 8
                width: scroller.width - 2 * MorvaneTheme.pagePadding
                spacing: MorvaneTheme.pageSpacing

                ConnectionBadge {
                    objectName: "statePill"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: MorvaneTheme.spacingXs
                    text: tab.logic.pillText
                    tone: MorvaneTheme.toneColor(tab.logic.pillTone)
                }

                BlockedNotice {
                    objectName: "blockedNotice"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    visible: text !== ""
                    text: tab.logic.blockedNotice
                }

                BlockedNotice {
                    objectName: "demoEngineNotice"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    visible: tab.logic.demoEngine
                    text: Texts.homeDemoEngineNotice
                    glyph: Icons.info
                    tone: MorvaneTheme.accent
                }

                PowerSection {
                    objectName: "powerSection"
                    Layout.fillWidth: true
                    tone: MorvaneTheme.toneColor(tab.logic.buttonTone)
                    connected: tab.logic.glowStrong
                    busyLook: tab.logic.busyLook
                    caption: tab.logic.caption
                    statusMessage: tab.logic.statusMessage
                    animate: tab.animate
                    onTapped: tab.logic.handleTap()
                }

                ActionCard {
                    objectName: "smartConnectCard"
                    Layout.fillWidth: true
                    Layout.topMargin: MorvaneTheme.spacingS
                    glyph: Icons.bolt
                    title: Texts.smartConnectTitle
                    subtitle: tab.logic.smartConnectSubtitle
                    onClicked: tab.logic.smartConnect()
                }

                SectionLabel {
                    Layout.topMargin: MorvaneTheme.spacingXs
                    text: Texts.homeServerSection
                }

                ActionCard {
                    objectName: "selectedServerCard"
                    Layout.fillWidth: true
                    title: tab.logic.serverTitle
                    subtitle: tab.logic.serverSubtitle
                    flagged: true
                    flagCountry: tab.logic.serverCountry
                    trailing: Component { SignalBars {} }
                    onClicked: Ui.home.setTab(HomeScreenState.ServersTab)
                }

                ConnectionStats {
                    Layout.fillWidth: true
                    downloadText: tab.logic.downloadText
                    uploadText: tab.logic.uploadText
                    connectedText: tab.logic.connectedTimeText
                }

                PlanUsageCard {
                    objectName: "planUsageCard"
                    Layout.fillWidth: true
                    planName: tab.logic.planName
                    dataUsedText: tab.logic.dataUsedText
                    sessionRemainingText: tab.logic.sessionRemainingText
                    monthlyRemainingText: tab.logic.monthlyRemainingText
                }
            }
        }

        // The banner slot: eligibility is checked and logged, but the desktop shows no advertising.
        Item {
            objectName: "bannerSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: 0
        }
    }

    PullToRefresh {
        view: scroller
        holdsContent: true
        running: tab.logic.refreshing
        onTriggered: tab.logic.refresh()
    }
}
