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
            currentIndex: screen.logic.tabIndex

            HomeTab {
                objectName: "homeTab"
                animate: screen.animate && screen.logic.tabIndex === 0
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
            currentIndex: screen.logic.tabIndex
            onTabClicked: index => screen.logic.setTab(index)
        }
    }

    SideMenu {
        objectName: "sideMenu"
        panelWidth: Math.min(304, screen.width * 0.82)
    }
}
