import QtQuick
import Morvane

// One glyph of the icon font: sharp at any scale, tinted by `color`.
Text {
    property string glyph
    property int size: MorvaneTheme.iconSizeLarge

    text: glyph
    color: MorvaneTheme.textPrimary
    font.family: MorvaneTheme.iconFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
