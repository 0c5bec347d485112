import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The root page: four tabs kept alive together, the side menu and the bottom bar.
Item {
    id: screen
    readonly property HomeScreenState logic: Ui.home
    // Moves only while the window is seen and nothing lies over the home screen.
    readonly property bool animate: StackView.view !== null && (StackView.view as PageStack).animate && Ui.navigator.homeOnTop

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            objectName: "tabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: screen.logic.tab

            // Each tab's page is made when it is first shown (the home screen's file, read in the
            // background during the splash, holds their types).
            Loader {
                id: homeTab
                active: screen.logic.tabsMade[HomeScreenState.HomeTab]
                sourceComponent: HomeTab {
                    anchors.fill: parent
                    objectName: "homeTab"
                    onMenuRequested: Ui.drawer.show()
                }
                Binding {
                    target: homeTab.item
                    when: homeTab.item !== null
                    property: "animate"
                    value: screen.animate && screen.logic.tab === HomeScreenState.HomeTab
                }
            }
            Loader {
                objectName: "serversTab"
                active: screen.logic.tabsMade[HomeScreenState.ServersTab]
                // Its size from the start: laid out at no width first, Qt 6.4's layouts keep the
                // heights of the wrapped texts they measured then.
                sourceComponent: ServersScreen { anchors.fill: parent }
            }
            Loader {
                objectName: "premiumTab"
                active: screen.logic.tabsMade[HomeScreenState.PremiumTab]
                // Its size from the start: laid out at no width first, Qt 6.4's layouts keep the
                // heights of the wrapped texts they measured then.
                sourceComponent: PremiumScreen { anchors.fill: parent }
            }
            Loader {
                objectName: "profileTab"
                active: screen.logic.tabsMade[HomeScreenState.ProfileTab]
                // Its size from the start: laid out at no width first, Qt 6.4's layouts keep the
                // heights of the wrapped texts they measured then.
                sourceComponent: ProfileScreen { anchors.fill: parent }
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
