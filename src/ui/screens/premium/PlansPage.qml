import Morvane

// "Plans & Features" laid over the home screen (from Settings): the tab's page with a way back,
// over the state of this opening.
PremiumScreen {
    objectName: "plansPage"
    canGoBack: true
    focus: true
}
