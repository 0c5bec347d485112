import QtQuick
import Morvane

// Four green bars of rising height, all lit.
Item {
    id: bars
    // The bars' heights, left to right.
    property var heights: [7, 12, 17, 22]

    implicitWidth: MorvaneTheme.signalBarsWidth
    implicitHeight: MorvaneTheme.signalBarsHeight

    Row {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: MorvaneTheme.titleGap
        Repeater {
            model: bars.heights
            Rectangle {
                required property int modelData
                // No parent while a list drops the card that holds the bars.
                anchors.bottom: parent?.bottom
                width: MorvaneTheme.signalBarWidth
                height: modelData
                radius: MorvaneTheme.signalBarWidth
                color: MorvaneTheme.connected
            }
        }
    }
    Accessible.ignored: true
}
