import QtQuick
import Morvane

// The page background: a diagonal gradient from the top-left corner to the bottom-right one.
Item {
    clip: true

    Rectangle {
        // A vertical gradient turned by 45 degrees over a square that covers the page.
        readonly property real side: Math.sqrt(parent.width * parent.width + parent.height * parent.height)
        anchors.centerIn: parent
        width: side
        height: side
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0.0; color: MorvaneTheme.background }
            GradientStop { position: 0.5; color: MorvaneTheme.backgroundMid }
            GradientStop { position: 1.0; color: MorvaneTheme.background }
        }
    }
}
