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
            Layout.preferredWidth: MorvaneTheme.splashLogoWidth
            Layout.preferredHeight: MorvaneTheme.splashLogoHeight
            source: "qrc:/Morvane/assets/logo/morvane_logo.svg"
            sourceSize.width: MorvaneTheme.splashLogoWidth * 2
            sourceSize.height: MorvaneTheme.splashLogoHeight * 2
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: Texts.appName
        }
        Item { Layout.preferredHeight: MorvaneTheme.splashLogoGap }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: MorvaneTheme.splashTextMaxWidth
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
        Item { Layout.preferredHeight: MorvaneTheme.pagePadding }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: MorvaneTheme.spacingXl
            Repeater {
                model: [22, 8, 8, 8]
                Item {
                    required property int modelData
                    required property int index
                    width: modelData + MorvaneTheme.spacingS
                    height: MorvaneTheme.spacingXs
                    Rectangle {
                        x: MorvaneTheme.titleGap
                        width: parent.modelData
                        height: MorvaneTheme.spacingXs
                        radius: MorvaneTheme.radiusSmall
                        color: parent.index === 0 ? MorvaneTheme.accent : MorvaneTheme.outline
                    }
                }
            }
            Accessible.ignored: true
        }
    }
}
