import QtQuick
import QtQuick.Layouts
import Morvane

// What the sign-in pages share: a transparent title bar with the way back, then one scrolling
// column with the logo, a heading, the line under it and the page's own content.
ScrollPage {
    id: frame
    property string heading
    property string subtitle
    property int logoSize: MorvaneTheme.signInLogoSize
    default property alias form: body.data

    barColor: "transparent"
    scroller.objectName: "signInScroll"
    sidePadding: MorvaneTheme.panelPadding
    bottomPadding: MorvaneTheme.signInBottomPadding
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
        Accessible.name: Texts.appName
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXl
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
        Layout.topMargin: MorvaneTheme.spacingS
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
        Layout.topMargin: MorvaneTheme.pageBottomPadding
        spacing: MorvaneTheme.pageSpacing
    }
}
