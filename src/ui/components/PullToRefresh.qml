import QtQuick
import QtQuick.Controls
import Morvane

// Pull-to-refresh for a scrolling view: pulling `view` down past `threshold` and letting go emits
// `triggered`. While `running`, the spinner stays at the top of the view, and a view that is
// `holdsContent` keeps its content lowered below it, so the spinner covers nothing. It lies over
// the view: put it beside the view, in an item whose origin is that of the view's parent.
BusyIndicator {
    id: indicator
    required property Flickable view
    // The view's content moves down to make room while the spinner shows.
    property bool holdsContent: false
    readonly property real threshold: 72
    signal triggered()

    objectName: "pullRefreshIndicator"
    x: view.x + (view.width - width) / 2
    y: view.y + 8
    z: 1
    visible: running
    Accessible.name: Texts.refreshingIndicator

    Binding {
        target: indicator.view
        property: "topMargin"
        value: indicator.height + 16
        when: indicator.holdsContent && indicator.running
        restoreMode: Binding.RestoreBindingOrValue
    }
    Connections {
        target: indicator.view
        function onDragEnded() {
            if (indicator.view.verticalOvershoot < -indicator.threshold)
                indicator.triggered()
        }
    }
    // Back to the top once the content may move up again.
    onRunningChanged: if (!running && view) view.returnToBounds()
}
