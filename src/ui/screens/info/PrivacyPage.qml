import QtQuick
import QtQuick.Layouts
import Morvane

InfoPage {
    id: root
    property InfoPagesState logic
    title: Texts.privacyTitle

    Text {
        objectName: "privacyText"
        Layout.fillWidth: true
        text: root.logic.privacyText
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.bodyLargeSize
        lineHeight: MorvaneTheme.textLineHeight
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
