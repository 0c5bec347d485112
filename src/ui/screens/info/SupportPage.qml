import QtQuick
import QtQuick.Layouts
import Morvane

InfoPage {
    id: root
    property InfoPagesState logic
    title: Texts.supportTitle

    Text {
        Layout.fillWidth: true
        text: Texts.supportHeading
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.headlineSmallSize
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: MorvaneTheme.spacingL
        Repeater {
            model: root.logic.supportLines
            Text {
                required property string modelData
                required property int index
                objectName: "supportLine" + index
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.bodyLargeSize
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
