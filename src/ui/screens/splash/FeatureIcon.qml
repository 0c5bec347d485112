import QtQuick
import Morvane

// An icon over a title and a subtitle.
Column {
    property string glyph
    property string title
    property string subtitle

    spacing: 0
    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        glyph: parent.glyph
        size: MorvaneTheme.featureIconSize
        color: MorvaneTheme.accent
    }
    Item { width: 1; height: MorvaneTheme.spacingL }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.title
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.bodySize
        font.weight: Font.Black
    }
    Item { width: 1; height: MorvaneTheme.featureCaptionGap }
    Text {
        width: parent.width
        text: parent.subtitle
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.microSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + subtitle
}
