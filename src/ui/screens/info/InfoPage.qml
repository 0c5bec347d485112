import QtQuick
import Morvane

// A fixed information page: its text on the page background, under the bar with the way back.
ScrollPage {
    sidePadding: 20
    topPadding: 20
    bottomPadding: 20
    spacing: 16
    focus: true
}
