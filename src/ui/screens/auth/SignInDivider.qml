import QtQuick
import QtQuick.Layouts
import Morvane

// A rule broken in the middle by the small muted word "OR".
RowLayout {
    spacing: MorvaneTheme.spacingXl

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: MorvaneTheme.outline
    }
    Text {
        text: Texts.signInOr
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.footnoteSize
        font.weight: Font.Medium
        Accessible.ignored: true
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: MorvaneTheme.outline
    }
}
