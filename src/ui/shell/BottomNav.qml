pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The home screen's tabs, four equal entries.
Rectangle {
    id: bar
    property TabEntries entries
    property int currentTab
    signal tabClicked(int tab)

    implicitHeight: MorvaneTheme.bottomBarHeight
    color: MorvaneTheme.bottomBarFill

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: MorvaneTheme.outline
        opacity: 0.65
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.entries
            AbstractButton {
                id: entry
                required property int tab
                required property string name
                required property string iconName
                readonly property bool current: tab === bar.currentTab
                readonly property color tint: current ? MorvaneTheme.accent : MorvaneTheme.textInactive
                objectName: "bottomNav" + name
                Layout.fillWidth: true
                Layout.fillHeight: true
                activeFocusOnTab: true
                onClicked: bar.tabClicked(tab)

                background: Rectangle {
                    color: entry.down ? MorvaneTheme.navItemPressed : "transparent"
                    border.width: entry.visualFocus ? 1 : 0
                    border.color: MorvaneTheme.accent
                }
                contentItem: Column {
                    spacing: MorvaneTheme.titleGap
                    topPadding: MorvaneTheme.spacingL
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: Icons[entry.iconName]
                        size: MorvaneTheme.iconSizeLarge
                        color: entry.tint
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: entry.name
                        textFormat: Text.PlainText
                        color: entry.tint
                        font.pixelSize: MorvaneTheme.captionSize
                        font.bold: true
                    }
                }

                Accessible.role: Accessible.PageTab
                Accessible.name: name
                Accessible.selected: current
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
