pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The side menu, sliding in from the left over the home screen. It lies inside the home page, so
// pages opened from it come over it and it is still open underneath when they go.
Item {
    id: menu
    readonly property DrawerState logic: Ui.drawer
    readonly property bool opened: logic.open
    property real panelWidth: 304

    visible: opened || slide.running
    anchors.fill: parent
    z: 10

    Rectangle {
        objectName: "sideMenuScrim"
        anchors.fill: parent
        color: MorvaneTheme.menuScrim
        opacity: menu.opened ? 0.55 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        MouseArea {
            anchors.fill: parent
            onClicked: menu.logic.close()
        }
    }

    Rectangle {
        id: panel
        objectName: "sideMenuPanel"
        width: menu.panelWidth
        height: parent.height
        x: menu.opened ? 0 : -width
        color: MorvaneTheme.panel
        Behavior on x { NumberAnimation { id: slide; duration: 220; easing.type: Easing.OutCubic } }
        MouseArea { anchors.fill: parent } // keeps taps on the panel from reaching the scrim

        Keys.onEscapePressed: menu.logic.close()
        focus: menu.opened

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header: logo, name, e-mail.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: MorvaneTheme.spacingXxxl
                Layout.topMargin: MorvaneTheme.spacingHuge
                spacing: MorvaneTheme.spacingS
                // The logo fills its 142 x 82 box: enlarged past the picture's own margins, which
                // the box clips.
                Item {
                    objectName: "drawerLogo"
                    Layout.preferredWidth: MorvaneTheme.menuLogoWidth
                    Layout.preferredHeight: MorvaneTheme.menuLogoHeight
                    clip: true
                    Image {
                        readonly property real enlarged: 1.12
                        anchors.centerIn: parent
                        width: parent.width * enlarged
                        height: parent.height * enlarged
                        source: "qrc:/Morvane/assets/logo/morvane_logo.svg"
                        sourceSize.width: width * 2
                        sourceSize.height: height * 2
                        fillMode: Image.PreserveAspectFit
                        Accessible.ignored: true
                    }
                }
                Text {
                    objectName: "drawerName"
                    Layout.fillWidth: true
                    text: menu.logic.nameText
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.titleSmallSize
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "drawerEmail"
                    Layout.fillWidth: true
                    text: menu.logic.emailText
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.footnoteSize
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: MorvaneTheme.outline
            }
            Item { Layout.preferredHeight: MorvaneTheme.spacingM }

            Repeater {
                model: Ui.home.tabEntries
                DrawerItem {
                    required property int tab
                    required property string name
                    required property string iconName
                    objectName: "drawerItem" + name
                    Layout.fillWidth: true
                    glyph: Icons[iconName]
                    title: name
                    onClicked: menu.logic.go(tab)
                }
            }
            Repeater {
                model: [
                    { name: "drawerItemSettings", title: Texts.settingsTitle, glyph: Icons.settings,
                      run: () => menu.logic.openSettings() },
                    { name: "drawerItemSupport", title: Texts.supportTitle, glyph: Icons.supportAgent,
                      run: () => menu.logic.openSupport() },
                    { name: "drawerItemAboutUs", title: Texts.aboutTitle, glyph: Icons.info,
                      run: () => menu.logic.openAbout() }
                ]
                DrawerItem {
                    required property var modelData
                    objectName: modelData.name
                    Layout.fillWidth: true
                    glyph: modelData.glyph
                    title: modelData.title
                    onClicked: modelData.run()
                }
            }

            Item { Layout.fillHeight: true }

            PrimaryButton {
                id: accountButton
                objectName: "drawerAccountButton"
                Layout.fillWidth: true
                Layout.margins: MorvaneTheme.spacingXxxl
                implicitHeight: MorvaneTheme.compactButtonHeight
                busy: menu.logic.busy
                busyLabel: menu.logic.buttonText
                tone: MorvaneTheme.danger
                radius: MorvaneTheme.radiusControl
                labelSize: MorvaneTheme.labelSize
                glyph: Icons.logout
                label: menu.logic.buttonText
                onClicked: menu.logic.activateButton()
            }
        }
    }
}
