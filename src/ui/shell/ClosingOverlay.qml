import QtQuick
import QtQuick.Controls
import Morvane

// Shown while the exit clean-up runs, which can take a while when the service does not answer:
// nothing under it can be operated, and it says what the window is waiting for. Over the state of
// its one opening.
Popup {
    id: overlay
    property ClosingState logic

    objectName: "closingOverlay"
    // Over the whole window, wherever it was made.
    parent: Overlay.overlay
    z: 2000
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent.width - 2 * MorvaneTheme.spacingHuge, MorvaneTheme.closingDialogWidth)
    padding: MorvaneTheme.spacingHuge

    Overlay.modal: Rectangle { color: MorvaneTheme.closingScrim }
    background: Rectangle {
        radius: MorvaneTheme.radiusActionCard
        color: MorvaneTheme.panel
        border.width: 1
        border.color: MorvaneTheme.outline
    }
    contentItem: Column {
        spacing: MorvaneTheme.controlPadding
        Accessible.role: Accessible.AlertMessage
        Accessible.name: overlay.logic.closingTitle + " " + overlay.logic.closingText
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: overlay.visible
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            text: overlay.logic.closingTitle
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSmallSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: overlay.logic.closingText
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        // Stops waiting for the service; the VPN is stopped either way.
        Button {
            id: quitNow
            objectName: "quitNowButton"
            visible: overlay.logic.canQuitNow
            anchors.horizontalCenter: parent.horizontalCenter
            implicitHeight: MorvaneTheme.smallButtonHeight
            leftPadding: MorvaneTheme.panelPadding
            rightPadding: MorvaneTheme.panelPadding
            text: overlay.logic.quitNowText
            onClicked: overlay.logic.quitNow()
            background: Rectangle {
                radius: MorvaneTheme.radiusControl
                color: quitNow.down ? MorvaneTheme.outline : "transparent"
                border.width: quitNow.visualFocus ? MorvaneTheme.focusWidth : MorvaneTheme.outlineWidth
                border.color: quitNow.visualFocus ? MorvaneTheme.textPrimary : MorvaneTheme.outline
            }
            contentItem: Text {
                text: quitNow.text
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.bodySize
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Accessible.name: text
        }
    }
}
