import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// What the sign-in pages share: a transparent title bar with the way back, then one scrolling
// column with the logo, a heading, the line under it and the page's own content.
FocusScope {
    id: frame
    property string title
    property string heading
    property string subtitle
    property int logoSize: 132
    default property alias content: body.data

    ScreenBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageTopBar {
            Layout.fillWidth: true
            title: frame.title
            color: "transparent"
        }

        Flickable {
            id: scroller
            objectName: "signInScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

            ColumnLayout {
                id: column
                x: (scroller.width - width) / 2
                y: 8
                width: Math.min(scroller.width - 2 * 22, MorvaneTheme.contentMaxWidth)
                spacing: 0

                Image {
                    objectName: "signInLogo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: frame.logoSize
                    Layout.preferredHeight: frame.logoSize
                    source: "qrc:/Morvane/assets/logo/morvane_logo.svg"
                    sourceSize.width: frame.logoSize * 2
                    sourceSize.height: frame.logoSize * 2
                    fillMode: Image.PreserveAspectFit
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Morvane VPN"
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: frame.heading
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.displaySize
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: frame.subtitle
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.bodySize
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ColumnLayout {
                    id: body
                    Layout.fillWidth: true
                    Layout.topMargin: 28
                    spacing: 14
                }
            }
        }
    }

    Keys.onEscapePressed: Ui.navigator.back()
}
