import QtQuick
import Morvane

// A fixed information page: its text on the page background, under the bar with the way back.
ScrollPage {
    sidePadding: MorvaneTheme.spacingXxxl
    topPadding: MorvaneTheme.spacingXxxl
    bottomPadding: MorvaneTheme.spacingXxxl
    spacing: MorvaneTheme.spacingXxl
    focus: true
}
