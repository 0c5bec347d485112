import QtQuick
import QtQuick.Layouts
import Morvane

// Download, upload and connected time, side by side.
RowLayout {
    property string downloadText
    property string uploadText
    property string connectedText

    spacing: MorvaneTheme.spacingL
    StatTile {
        objectName: "downloadTile"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        glyph: Icons.arrowDown
        value: parent.downloadText
        label: Texts.homeDownloadLabel
    }
    StatTile {
        objectName: "uploadTile"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        glyph: Icons.arrowUp
        value: parent.uploadText
        label: Texts.homeUploadLabel
    }
    StatTile {
        objectName: "connectedTile"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        glyph: Icons.timer
        value: parent.connectedText
        label: Texts.homeConnectedLabel
    }
}
