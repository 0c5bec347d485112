import QtQuick
import QtQuick.Layouts
import Morvane

// The first page: the logo and the promise, while the update gates are checked.
Item {
    id: splash
    readonly property SplashScreenState logic: Ui.splash

    Rectangle {
        anchors.fill: parent
        color: MorvaneTheme.background
    }
    ScreenBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: MorvaneTheme.spacingHuge
        spacing: 0

        Item { Layout.fillHeight: true }
        Image {
            objectName: "splashLogo"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 260
            Layout.preferredHeight: 150
            source: "qrc:/Morvane/assets/logo/morvane_logo.svg"
            sourceSize.width: 520
            sourceSize.height: 300
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: Texts.appName
        }
        Item { Layout.preferredHeight: 42 }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Layout.alignment: Qt.AlignHCenter
            spacing: MorvaneTheme.spacingM
            FeatureIcon {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                glyph: Icons.shield
                title: Texts.splashSecureTitle
                subtitle: Texts.splashSecureSubtitle
            }
            FeatureIcon {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                glyph: Icons.bolt
                title: Texts.splashFastTitle
                subtitle: Texts.splashFastSubtitle
            }
            FeatureIcon {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                glyph: Icons.globe
                title: Texts.splashUnlimitedTitle
                subtitle: Texts.splashUnlimitedSubtitle
            }
        }
        Item { Layout.fillHeight: true }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Texts.splashTagline
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSize
            font.weight: Font.Black
        }
        Item { Layout.preferredHeight: 18 }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: MorvaneTheme.spacingXl
            Repeater {
                model: [22, 8, 8, 8]
                Item {
                    required property int modelData
                    required property int index
                    width: modelData + 6
                    height: 4
                    Rectangle {
                        x: 3
                        width: parent.modelData
                        height: 4
                        radius: MorvaneTheme.radiusSmall
                        color: parent.index === 0 ? MorvaneTheme.accent : MorvaneTheme.outline
                    }
                }
            }
            Accessible.ignored: true
        }
    }
}
