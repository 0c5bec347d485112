import QtQuick
import QtQuick.Layouts
import Morvane

InfoPage {
    id: root
    property InfoPagesState logic
    title: Texts.aboutTitle

    Text {
        Layout.fillWidth: true
        text: Texts.appName
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.headlineSize
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "aboutText"
        Layout.fillWidth: true
        text: root.logic.aboutText
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.bodyLargeSize
        lineHeight: MorvaneTheme.textLineHeight
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
