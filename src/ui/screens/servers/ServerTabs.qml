pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "All Servers" and "Favorites", side by side in one bar.
Rectangle {
    id: bar
    property var names: []
    property int currentIndex: 0
    signal tabClicked(int index)

    implicitHeight: MorvaneTheme.pillHeight + 2 * MorvaneTheme.spacingXs
    radius: MorvaneTheme.radiusMedium
    color: MorvaneTheme.panel
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.outline

    RowLayout {
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingXs
        spacing: MorvaneTheme.spacingXs
        Repeater {
            model: bar.names
            AbstractButton {
                id: tabButton
                required property string modelData
                required property int index
                readonly property bool selected: bar.currentIndex === index
                objectName: index === 0 ? "serversTabAll" : "serversTabFavorites"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: MorvaneTheme.pillHeight
                activeFocusOnTab: true
                text: modelData
                onClicked: bar.tabClicked(index)
                background: Rectangle {
                    radius: MorvaneTheme.radiusSmall
                    color: tabButton.selected ? MorvaneTheme.seed
                         : tabButton.hovered ? MorvaneTheme.textButtonHovered : "transparent"
                    border.width: tabButton.visualFocus ? 1 : 0
                    border.color: MorvaneTheme.accent
                }
                contentItem: Text {
                    text: tabButton.text
                    textFormat: Text.PlainText
                    color: tabButton.selected ? MorvaneTheme.textPrimary : MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.footnoteSize
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selected: selected
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
