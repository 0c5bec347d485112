import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A fixed information page: the bar with its back control over scrolling text.
Item {
    id: root
    property string title
    default property alias content: column.data

    ScreenBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PageTopBar {
            Layout.fillWidth: true
            title: root.title
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { Accessible.ignored: true }
            ColumnLayout {
                id: column
                x: 20
                y: 20
                width: Math.min(scroller.width - 40, MorvaneTheme.contentMaxWidth)
                spacing: 16
            }
        }
    }
    focus: true
    Keys.onEscapePressed: Ui.navigator.back()
}
