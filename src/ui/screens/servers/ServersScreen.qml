pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The servers tab: the catalogue, fastest first, with favourites, search and smart connect.
Item {
    id: screen
    readonly property ServersScreenState logic: Ui.servers

    Shortcut {
        sequence: "F5"
        enabled: screen.visible
        onActivated: screen.logic.refresh()
    }

    BusyIndicator {
        objectName: "serversLoading"
        anchors.centerIn: parent
        running: screen.logic.phase === ServersScreenState.Loading
        visible: running
        Accessible.name: Texts.serversLoading
    }

    ColumnLayout {
        objectName: "serversError"
        visible: screen.logic.phase === ServersScreenState.Failed
        anchors.centerIn: parent
        width: Math.min(screen.width - 2 * MorvaneTheme.pagePadding, MorvaneTheme.serversContentMaxWidth)
        spacing: MorvaneTheme.spacingL

        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: Icons.error
            size: MorvaneTheme.iconSizeHero
            color: MorvaneTheme.danger
        }
        Text {
            Layout.fillWidth: true
            text: Texts.serversFailedTitle
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSmallSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "serversErrorText"
            Layout.fillWidth: true
            text: screen.logic.errorText
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            objectName: "serversRetryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: MorvaneTheme.spacingS
            implicitWidth: MorvaneTheme.retryButtonWidth
            label: Texts.serversRetryButton
            onClicked: screen.logic.refresh()
        }
    }

    ColumnLayout {
        objectName: "serversContent"
        visible: screen.logic.phase === ServersScreenState.Loaded
        anchors.fill: parent
        anchors.leftMargin: MorvaneTheme.pagePadding
        anchors.rightMargin: MorvaneTheme.pagePadding
        anchors.topMargin: MorvaneTheme.spacingL
        spacing: MorvaneTheme.spacingXl

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: Texts.serversTitle
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.headlineSize
                font.weight: Font.Black
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "serversRefreshButton"
                Layout.rightMargin: -MorvaneTheme.spacingM
                glyph: Icons.refresh
                accessibleName: Texts.refreshButton
                onClicked: screen.logic.refresh()
            }
        }

        ServerTabs {
            objectName: "serverTabs"
            Layout.fillWidth: true
            names: screen.logic.listNames
            currentIndex: screen.logic.selectedTab
            onTabClicked: index => screen.logic.selectedTab = index
        }

        SmartConnectTile {
            objectName: "serversSmartConnect"
            Layout.fillWidth: true
            onClicked: screen.logic.smartConnect()
        }

        ServerSearchField {
            objectName: "serverSearchField"
            Layout.fillWidth: true
            text: screen.logic.searchText
            onTextEdited: screen.logic.searchText = text
            onCleared: screen.logic.searchText = ""
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "serverList"
                anchors.fill: parent
                anchors.leftMargin: -MorvaneTheme.pagePadding
                anchors.rightMargin: -MorvaneTheme.pagePadding
                leftMargin: MorvaneTheme.pagePadding
                rightMargin: MorvaneTheme.pagePadding
                topMargin: MorvaneTheme.spacingXxs
                bottomMargin: MorvaneTheme.spacingXxl
                clip: true
                spacing: MorvaneTheme.pageSpacing
                model: screen.logic.servers
                boundsBehavior: Flickable.DragOverBounds
                // Always scrollable, so pulling the list down refreshes it however short it is.
                flickableDirection: Flickable.VerticalFlick
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar { Accessible.ignored: true }
                Accessible.role: Accessible.List
                Accessible.name: Texts.serversTitle

                delegate: ServerCard {
                    required property int index
                    objectName: "serverCard" + serverId
                    width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                    onClicked: {
                        list.currentIndex = index
                        screen.logic.chooseServer(serverId)
                    }
                    onFavoriteToggled: screen.logic.toggleFavorite(serverId)
                }
            }

            // The refresh does not wait for the load: the page's own spinner shows it instead.
            PullToRefresh {
                view: list
                running: false
                onTriggered: screen.logic.refresh()
            }

            Text {
                objectName: "serversEmpty"
                anchors.centerIn: parent
                visible: screen.logic.emptyText !== ""
                text: screen.logic.emptyText
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.labelSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // The banner slot: eligibility is checked and logged, but the desktop shows no advertising.
        Item {
            objectName: "serversBannerSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: 0
        }
    }
}
