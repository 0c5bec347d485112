import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Morvane

// The one user setting, the way to the plans and information pages, the store, the log folder and
// the version.
ScrollPage {
    id: root
    property SettingsScreenState logic

    title: "Settings"
    plainBackground: true
    scroller.objectName: "settingsScroll"
    topPadding: 12
    bottomPadding: 24
    spacing: MorvaneTheme.listSpacing
    focus: true

    Card {
        objectName: "settingsHeader"
        Layout.fillWidth: true
        Layout.bottomMargin: 6
        radius: MorvaneTheme.radiusHeader
        implicitHeight: header.implicitHeight + 36
        RowLayout {
            id: header
            anchors.fill: parent
            anchors.margins: 18
            spacing: MorvaneTheme.iconGap
            Icon {
                Layout.alignment: Qt.AlignTop
                glyph: Icons.tune
                size: 28
                color: MorvaneTheme.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: "App Settings"
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.titleSize
                    font.weight: Font.Black
                }
                Text {
                    Layout.fillWidth: true
                    text: "Account, package, and logout options are now in Profile and Menu."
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
        title: "Always Auto Reconnect"
        subtitle: "Automatically reconnect VPN when internet becomes available again."
        switchOn: root.logic.autoReconnectEnabled
        onSwitchToggled: on => root.logic.setAutoReconnectEnabled(on)
    }

    Repeater {
        model: [
            { name: "plansTile", title: "Plans & Packages", subtitle: "View Plus, Pro, and Ultra prices",
              glyph: Icons.premium, run: () => root.logic.openPlans() },
            { name: "privacyTile", title: "Privacy Policy", subtitle: "",
              glyph: Icons.shield, run: () => root.logic.openPrivacy() },
            { name: "supportTile", title: "Support", subtitle: "",
              glyph: Icons.supportAgent, run: () => root.logic.openSupport() },
            { name: "aboutTile", title: "About Us", subtitle: "",
              glyph: Icons.info, run: () => root.logic.openAbout() },
            { name: "rateTile", title: "Rate App", subtitle: "",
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
        Layout.topMargin: 8
        text: "ON THIS COMPUTER"
    }

    SettingTile {
        objectName: "blockInternetTile"
        Layout.fillWidth: true
        switchable: true
        enabled: !root.logic.blockSwitchBusy
        glyph: Icons.vpnLock
        title: "Block the internet when the VPN drops"
        subtitle: "While the VPN is on, nothing reaches the internet outside it, even between a drop and the reconnect."
        switchOn: root.logic.blockInternetOnDrop
        onSwitchToggled: on => root.logic.setBlockInternetOnDrop(on)
    }

    SettingTile {
        objectName: "launchAtLoginTile"
        Layout.fillWidth: true
        visible: root.logic.launchAtLoginAvailable
        switchable: true
        glyph: Icons.login
        title: "Launch at login"
        subtitle: "Start Morvane VPN when you log in to this computer."
        switchOn: root.logic.launchAtLogin
        onSwitchToggled: on => root.logic.setLaunchAtLogin(on)
    }

    SettingTile {
        objectName: "desktopNoticesTile"
        Layout.fillWidth: true
        switchable: true
        glyph: Icons.bellRinging
        title: "Desktop notifications"
        subtitle: "Tell me when the VPN connects or drops, and when a plan limit ends the session."
        switchOn: root.logic.desktopNoticesEnabled
        onSwitchToggled: on => root.logic.setDesktopNoticesEnabled(on)
    }

    SettingTile {
        objectName: "diagnosticsTile"
        Layout.fillWidth: true
        visible: root.logic.diagnosticsAvailable
        glyph: Icons.bugReport
        title: "Save diagnostics…"
        subtitle: "A text file to attach to a support request, without passwords or tokens"
        onClicked: {
            diagnosticsDialog.selectedFile = root.logic.suggestedDiagnosticsFile
            diagnosticsDialog.open()
        }
    }

    SettingTile {
        objectName: "logFolderTile"
        Layout.fillWidth: true
        visible: root.logic.logFolderAvailable
        glyph: Icons.folderOpen
        title: "Open log folder"
        subtitle: "Show the folder that holds the log file"
        onClicked: root.logic.openLogFolder()
    }

    Column {
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 4
        Text {
            width: parent.width
            text: "Morvane VPN"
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
        title: "Save diagnostics"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Text files (*.txt)"]
        defaultSuffix: "txt"
        onAccepted: root.logic.saveDiagnostics(selectedFile)
    }
}
