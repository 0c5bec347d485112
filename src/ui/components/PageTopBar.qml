import QtQuick
import Morvane

// The bar of a page laid over the home screen: the back control, the centred title and an
// optional action at the right.
Rectangle {
    id: bar
    property string title
    property bool canGoBack: true
    default property alias actions: trailing.data

    implicitHeight: MorvaneTheme.barHeight
    color: MorvaneTheme.background

    IconButton {
        objectName: "backButton"
        visible: bar.canGoBack
        anchors.left: parent.left
        anchors.leftMargin: MorvaneTheme.spacingM
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.back
        accessibleName: Texts.backButton
        onClicked: Ui.navigator.back()
    }
    Text {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * MorvaneTheme.barSideReserve)
        text: bar.title
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.barTitleSize
        font.bold: true
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: MorvaneTheme.spacingM
        anchors.verticalCenter: parent.verticalCenter
    }
}
