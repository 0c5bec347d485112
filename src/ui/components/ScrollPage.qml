import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A page of the window: the background, the bar with the title (and the way back), and under it
// one scrolling column, centred and no wider than the content's width. Escape goes back where the
// bar offers the way back; F5 asks for a refresh where the page has one (`refreshable`); pulling
// the column down past its top asks for one where `pullToRefresh` is set.
FocusScope {
    id: page
    property string title
    property bool canGoBack: true
    // A plain background instead of the gradient.
    property bool plainBackground: false
    // The bar's colour: the plain background by default, "transparent" to show the gradient.
    property alias barColor: bar.color
    // Controls at the bar's right.
    property alias actions: bar.actions
    // The column's distance from the sides of the page and from the top and bottom of what scrolls.
    property real sidePadding: MorvaneTheme.pagePadding
    property real topPadding: MorvaneTheme.spacingM
    property real bottomPadding: MorvaneTheme.pageBottomPadding
    property alias spacing: column.spacing
    readonly property alias contentWidth: column.width
    // The scrolling view, for the page to name it.
    readonly property alias scroller: scroller
    // Items laid over the scrolling area, in its coordinates (a spinner over the whole body).
    property alias overlay: body.data
    default property alias content: column.data

    property bool refreshable: false
    signal refreshRequested()
    property bool pullToRefresh: false
    // The pull's spinner shows while this holds.
    property bool pulling: false
    signal pulled()

    Rectangle {
        anchors.fill: parent
        visible: page.plainBackground
        color: MorvaneTheme.background
    }
    ScreenBackground {
        anchors.fill: parent
        visible: !page.plainBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageTopBar {
            id: bar
            Layout.fillWidth: true
            title: page.title
            canGoBack: page.canGoBack
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: scroller
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.implicitHeight + page.topPadding + page.bottomPadding
                clip: true
                boundsBehavior: page.pullToRefresh ? Flickable.DragOverBounds : Flickable.StopAtBounds
                // A page that refreshes on a pull can be pulled however short its content is.
                flickableDirection: page.pullToRefresh ? Flickable.VerticalFlick : Flickable.AutoFlickDirection
                ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

                ColumnLayout {
                    id: column
                    x: (scroller.width - width) / 2
                    y: page.topPadding
                    width: Math.min(scroller.width - 2 * page.sidePadding, MorvaneTheme.contentMaxWidth)
                }
            }

            // Idle, and never shown, where the page has no pull.
            PullToRefresh {
                view: scroller
                running: page.pullToRefresh && page.pulling
                onTriggered: if (page.pullToRefresh) page.pulled()
            }
        }
    }

    Keys.onEscapePressed: event => {
        if (page.canGoBack)
            Ui.navigator.back()
        else
            event.accepted = false
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5 && page.refreshable) {
            page.refreshRequested()
            event.accepted = true
        }
    }
}
