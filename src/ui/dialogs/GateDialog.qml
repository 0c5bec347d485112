import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The maintenance or force-update dialog, over the state of its one opening. Once up it stays:
// neither Escape nor a click outside closes it.
Popup {
    id: dialog
    property GateState logic
    readonly property bool isUpdate: logic ? logic.hasUpdateButton : false

    objectName: "gateDialog"
    // Over the whole window, wherever it was made.
    parent: Overlay.overlay
    z: 500
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent.width - 2 * MorvaneTheme.spacingHuge, MorvaneTheme.gateDialogWidth)
    padding: MorvaneTheme.spacingHuge

    Overlay.modal: Rectangle { color: MorvaneTheme.dialogScrim }
    background: Rectangle {
        radius: MorvaneTheme.radiusHeader
        color: MorvaneTheme.panel
        border.width: 1
        border.color: MorvaneTheme.outline
    }
    contentItem: ColumnLayout {
        spacing: MorvaneTheme.controlPadding
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.logic.title
        Icon {
            Layout.alignment: Qt.AlignHCenter
            glyph: dialog.isUpdate ? Icons.update : Icons.build
            size: MorvaneTheme.iconSizeDialog
            color: MorvaneTheme.accent
        }
        Text {
            objectName: "gateTitle"
            Layout.fillWidth: true
            text: dialog.logic.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleLargeSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "gateMessage"
            Layout.fillWidth: true
            text: dialog.logic.message
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.bodySize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            id: updateButton
            objectName: "updateNowButton"
            visible: dialog.logic.hasUpdateButton
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingS
            implicitHeight: MorvaneTheme.dialogButtonHeight
            radius: MorvaneTheme.radiusControl
            labelSize: MorvaneTheme.labelSize
            label: dialog.logic.updateButtonText
            onClicked: dialog.logic.updateNow()
        }
    }
}
