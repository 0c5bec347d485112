import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Morvane

// The window: one column of pages, centred and kept to a readable width on a wide window, with
// the window-wide message bar and the overlays (dialogs, sheets, the closing overlay) above it.
ApplicationWindow {
    id: window
    // Nothing moves while nobody can see it.
    readonly property bool seen: visible && visibility !== Window.Minimized && visibility !== Window.Hidden
                                 && !Ui.app.windowCovered

    width: MorvaneTheme.windowWidth
    height: MorvaneTheme.windowHeight
    minimumWidth: 360
    minimumHeight: 600
    visible: true
    title: Texts.appName
    color: MorvaneTheme.background
    font.family: MorvaneTheme.fontFamily
    // The stock controls (spinners, scroll bars, tool tips, fields) in the dark look, not Qt's light one.
    palette {
        window: MorvaneTheme.background
        windowText: MorvaneTheme.textPrimary
        base: MorvaneTheme.panel
        alternateBase: MorvaneTheme.cardFillStart
        text: MorvaneTheme.textPrimary
        placeholderText: MorvaneTheme.textSecondary
        button: MorvaneTheme.cardFillStart
        buttonText: MorvaneTheme.textPrimary
        brightText: MorvaneTheme.textPrimary
        highlight: MorvaneTheme.seed
        highlightedText: MorvaneTheme.textPrimary
        light: MorvaneTheme.outline
        midlight: MorvaneTheme.outline
        mid: MorvaneTheme.textSecondary
        dark: MorvaneTheme.accent
        shadow: MorvaneTheme.background
        toolTipBase: MorvaneTheme.panel
        toolTipText: MorvaneTheme.textPrimary
        link: MorvaneTheme.accent
        linkVisited: MorvaneTheme.accent
    }

    ScreenBackground { anchors.fill: parent }

    Item {
        id: column
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, MorvaneTheme.contentMaxWidth)

        PageStack {
            anchors.fill: parent
            animate: window.seen
        }
    }

    // The dialogs and sheets, each made when it opens.
    OverlayHost { anchors.fill: parent }

    // Made the first time it is needed, not before the first frame, and kept from then on
    // (so that it can animate away).
    Loader {
        active: Ui.messages.visible || item !== null
        source: "shell/MessageBarView.qml"
    }
}
