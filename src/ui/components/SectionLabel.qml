import QtQuick
import Morvane

// A small bold grey caption over a group of cards.
Text {
    textFormat: Text.PlainText
    color: MorvaneTheme.textSecondary
    font.pixelSize: MorvaneTheme.footnoteSize
    font.bold: true
    font.letterSpacing: 0.8
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
