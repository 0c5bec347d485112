import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Morvane

// The one user setting, the way to the plans and information pages, the store, the log folder and
// the version.
ScrollPage {
    id: root
    property SettingsScreenState logic

    title: Texts.settingsTitle
    plainBackground: true
    scroller.objectName: "settingsScroll"
    topPadding: MorvaneTheme.spacingXl
    bottomPadding: MorvaneTheme.spacingHuge
    spacing: MorvaneTheme.listSpacing
    focus: true

    Card {
        objectName: "settingsHeader"
        Layout.fillWidth: true
        Layout.bottomMargin: MorvaneTheme.spacingS
        radius: MorvaneTheme.radiusHeader
        implicitHeight: header.implicitHeight + 2 * MorvaneTheme.cardPadding
        RowLayout {
            id: header
            anchors.fill: parent
            anchors.margins: MorvaneTheme.cardPadding
            spacing: MorvaneTheme.iconGap
            Icon {
                Layout.alignment: Qt.AlignTop
                glyph: Icons.tune
                size: MorvaneTheme.iconSizeXl
                color: MorvaneTheme.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: MorvaneTheme.spacingXs
                Text {
                    Layout.fillWidth: true
                    text: Texts.settingsHeaderTitle
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.titleSize
                    font.weight: Font.Black
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.settingsHeaderText
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.footnoteSize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    SettingTile {
        objectName: "autoReconnectTile"
        Layout.fillWidth: true
        visible: root.logic.showAutoReconnect
        switchable: true
        glyph: Icons.autorenew
        title: Texts.settingsAutoReconnectTitle
        subtitle: Texts.settingsAutoReconnectSubtitle
        switchOn: root.logic.autoReconnectEnabled
        onSwitchToggled: on => root.logic.setAutoReconnectEnabled(on)
    }

    Repeater {
        model: [
            { name: "plansTile", title: Texts.settingsPlansTitle, subtitle: Texts.settingsPlansSubtitle,
              glyph: Icons.premium, run: () => root.logic.openPlans() },
            { name: "privacyTile", title: Texts.privacyTitle, subtitle: "",
              glyph: Icons.shield, run: () => root.logic.openPrivacy() },
            { name: "supportTile", title: Texts.supportTitle, subtitle: "",
              glyph: Icons.supportAgent, run: () => root.logic.openSupport() },
            { name: "aboutTile", title: Texts.aboutTitle, subtitle: "",
              glyph: Icons.info, run: () => root.logic.openAbout() },
            { name: "rateTile", title: Texts.settingsRateTitle, subtitle: "",
              glyph: Icons.star, run: () => root.logic.rateApp() }
        ]
        SettingTile {
            required property var modelData
            objectName: modelData.name
            Layout.fillWidth: true
            glyph: modelData.glyph
            title: modelData.title
            subtitle: modelData.subtitle
            onClicked: modelData.run()
        }
    }

    SectionLabel {
        Layout.topMargin: MorvaneTheme.spacingM
        text: Texts.settingsComputerSection
    }

    SettingTile {
        objectName: "blockInternetTile"
        Layout.fillWidth: true
        switchable: true
        enabled: !root.logic.blockSwitchBusy
        glyph: Icons.vpnLock
        title: Texts.settingsBlockInternetTitle
        subtitle: Texts.settingsBlockInternetSubtitle
        switchOn: root.logic.blockInternetOnDrop
        onSwitchToggled: on => root.logic.setBlockInternetOnDrop(on)
    }

    SettingTile {
        objectName: "launchAtLoginTile"
        Layout.fillWidth: true
        visible: root.logic.launchAtLoginAvailable
        switchable: true
        glyph: Icons.login
        title: Texts.settingsLaunchAtLoginTitle
        subtitle: Texts.settingsLaunchAtLoginSubtitle
        switchOn: root.logic.launchAtLogin
        onSwitchToggled: on => root.logic.setLaunchAtLogin(on)
    }

    SettingTile {
        objectName: "connectOnStartTile"
        Layout.fillWidth: true
        switchable: true
        glyph: Icons.power
        title: Texts.settingsConnectOnStartTitle
        subtitle: Texts.settingsConnectOnStartSubtitle
        switchOn: root.logic.connectOnStart
        onSwitchToggled: on => root.logic.setConnectOnStart(on)
    }

    SettingTile {
        objectName: "desktopNoticesTile"
        Layout.fillWidth: true
        switchable: true
        glyph: Icons.bellRinging
        title: Texts.settingsDesktopNoticesTitle
        subtitle: Texts.settingsDesktopNoticesSubtitle
        switchOn: root.logic.desktopNoticesEnabled
        onSwitchToggled: on => root.logic.setDesktopNoticesEnabled(on)
    }

    SettingTile {
        objectName: "diagnosticsTile"
        Layout.fillWidth: true
        visible: root.logic.diagnosticsAvailable
        glyph: Icons.bugReport
        title: Texts.settingsDiagnosticsTitle
        subtitle: Texts.settingsDiagnosticsSubtitle
        onClicked: root.logic.chooseDiagnosticsFile()
    }

    SettingTile {
        objectName: "logFolderTile"
        Layout.fillWidth: true
        visible: root.logic.logFolderAvailable
        glyph: Icons.folderOpen
        title: Texts.settingsLogFolderTitle
        subtitle: Texts.settingsLogFolderSubtitle
        onClicked: root.logic.openLogFolder()
    }

    Column {
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXl
        spacing: MorvaneTheme.spacingXs
        Text {
            width: parent.width
            text: Texts.appName
            textFormat: Text.PlainText
            color: MorvaneTheme.textMuted
            font.pixelSize: MorvaneTheme.detailSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "versionText"
            width: parent.width
            text: root.logic.versionText
            textFormat: Text.PlainText
            color: MorvaneTheme.textFaint
            font.pixelSize: MorvaneTheme.footnoteSize
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    FileDialog {
        id: diagnosticsDialog
        objectName: "diagnosticsDialog"
        title: Texts.settingsDiagnosticsDialogTitle
        fileMode: FileDialog.SaveFile
        nameFilters: [Texts.settingsDiagnosticsFileType]
        defaultSuffix: "txt"
        onAccepted: root.logic.saveDiagnostics(selectedFile)
    }
    Connections {
        target: root.logic
        function onDiagnosticsFileRequested(suggested) {
            diagnosticsDialog.selectedFile = suggested
            diagnosticsDialog.open()
        }
    }
}
