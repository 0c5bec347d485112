import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The frame of every dialog: centred over the window, a title, the body and a row of actions at
// the right.
Popup {
    id: dialog
    property string title
    default property alias body: content.data
    property alias actions: actionRow.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 2 * MorvaneTheme.spacingXxxl, MorvaneTheme.dialogMaxWidth)
    modal: true
    focus: true
    padding: MorvaneTheme.panelPadding

    Overlay.modal: Rectangle { color: MorvaneTheme.dialogScrim }
    background: Rectangle {
        radius: MorvaneTheme.radiusHeader
        color: MorvaneTheme.panel
        border.width: 1
        border.color: MorvaneTheme.outline
    }
    contentItem: ColumnLayout {
        spacing: MorvaneTheme.spacingXxl
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Text {
            objectName: dialog.objectName + "Title"
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleLargeSize
            font.bold: true
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ColumnLayout {
            id: content
            Layout.fillWidth: true
            spacing: MorvaneTheme.spacingXl
        }
        RowLayout {
            id: actionRow
            Layout.alignment: Qt.AlignRight
            spacing: MorvaneTheme.spacingM
        }
    }
}
