import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// Four equal entries: Home, Servers, Premium, Profile.
Rectangle {
    id: bar
    property int currentIndex
    signal tabClicked(int index)

    implicitHeight: 64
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
            model: [
                { name: "Home", glyph: Icons.home },
                { name: "Servers", glyph: Icons.serverRack },
                { name: "Premium", glyph: Icons.starOutline },
                { name: "Profile", glyph: Icons.personOutline }
            ]
            AbstractButton {
                id: entry
                required property var modelData
                required property int index
                readonly property bool current: index === bar.currentIndex
                readonly property color tint: current ? MorvaneTheme.accent : MorvaneTheme.textInactive
                objectName: "bottomNav" + modelData.name
                Layout.fillWidth: true
                Layout.fillHeight: true
                activeFocusOnTab: true
                onClicked: bar.tabClicked(index)

                background: Rectangle {
                    color: entry.down ? MorvaneTheme.navItemPressed : "transparent"
                    border.width: entry.visualFocus ? 1 : 0
                    border.color: MorvaneTheme.accent
                }
                contentItem: Column {
                    spacing: 3
                    topPadding: 10
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: entry.modelData.glyph
                        size: 24
                        color: entry.tint
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: entry.modelData.name
                        textFormat: Text.PlainText
                        color: entry.tint
                        font.pixelSize: MorvaneTheme.captionSize
                        font.bold: true
                    }
                }

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.name
                Accessible.selected: current
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
