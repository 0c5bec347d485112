import QtQuick
import Morvane

// One expanding ring around the power button; `phase` runs 0 to 1.
Rectangle {
    property real phase
    property real baseOpacity
    property real lineWidth
    property color tone

    anchors.centerIn: parent
    width: MorvaneTheme.powerButtonSize + MorvaneTheme.powerWaveReach * phase
    height: width
    radius: width / 2
    color: "transparent"
    border.width: lineWidth
    border.color: MorvaneTheme.alpha(tone, 0.72)
    opacity: Math.max(0, Math.min(baseOpacity, baseOpacity * (1 - phase)))
    Accessible.ignored: true
}
