import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The root page: four tabs kept alive together, the side menu and the bottom bar.
Item {
    id: screen
    readonly property HomeScreenState logic: Ui.home
    property bool animate: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            objectName: "tabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: screen.logic.tab

            HomeTab {
                objectName: "homeTab"
                animate: screen.animate && screen.logic.tab === HomeScreenState.HomeTab
                onMenuRequested: Ui.drawer.show()
            }
            ServersScreen {
                objectName: "serversTab"
            }
            PremiumScreen {
                objectName: "premiumTab"
            }
            ProfileScreen {
                objectName: "profileTab"
            }
        }

        BottomNav {
            Layout.fillWidth: true
            entries: screen.logic.tabEntries
            currentTab: screen.logic.tab
            onTabClicked: tab => screen.logic.setTab(tab)
        }
    }

    SideMenu {
        objectName: "sideMenu"
        panelWidth: Math.min(304, screen.width * 0.82)
    }
}
