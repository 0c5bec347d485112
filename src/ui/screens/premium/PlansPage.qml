import QtQuick
import Morvane

// "Plans & Features" laid over the home screen (from Settings): the tab's page with a way back,
// over the overview of this opening.
FocusScope {
    id: root
    property PlansPageState logic

    objectName: "plansPage"
    focus: true

    PremiumScreen {
        anchors.fill: parent
        logic: root.logic.overview
        canGoBack: true
        focus: true
    }
}
