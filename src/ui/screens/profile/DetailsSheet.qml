import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// The open detail sheet of the profile, rising from the bottom of the window: a grab bar, the
// header with its close button, the rows, and the account sheet's buttons. Escape, a click
// outside and the close button close it. Over the state of this opening.
Popup {
    id: sheet
    property SheetState logic
    readonly property ProfileScreenState profile: logic ? logic.profile : null
    readonly property int kind: profile ? profile.sheet : ProfileScreenState.NoSheet

    objectName: "detailsSheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (logic && logic.open) profile.closeSheet()

    width: Math.min(parent.width - 2 * MorvaneTheme.spacingM, MorvaneTheme.contentMaxWidth)
    x: (parent.width - width) / 2
    y: parent.height - height - 8
    height: Math.min(implicitHeight, parent.height - 2 * MorvaneTheme.spacingXxxl)
    padding: 0

    Overlay.modal: Rectangle { color: MorvaneTheme.sheetScrim }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    background: Card { radius: MorvaneTheme.radiusHeader }

    contentItem: Flickable {
        id: scroller
        implicitHeight: column.implicitHeight + 2 * MorvaneTheme.spacingXxxl
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * MorvaneTheme.spacingXxxl
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.profile.sheetTitle

        ColumnLayout {
            id: column
            x: 20
            y: 12
            width: scroller.width - 2 * MorvaneTheme.spacingXxxl
            spacing: MorvaneTheme.spacingL

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: MorvaneTheme.sheetHandleWidth
                Layout.preferredHeight: MorvaneTheme.spacingXs
                radius: height / 2
                color: MorvaneTheme.sheetHandle
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: MorvaneTheme.spacingS
                Layout.bottomMargin: MorvaneTheme.spacingXs
                spacing: MorvaneTheme.spacingXl
                Rectangle {
                    Layout.preferredWidth: MorvaneTheme.sheetIconBoxSize
                    Layout.preferredHeight: MorvaneTheme.sheetIconBoxSize
                    radius: MorvaneTheme.radiusSheetIconBox
                    color: MorvaneTheme.iconCircleFill
                    Icon {
                        anchors.centerIn: parent
                        glyph: sheet.kind === ProfileScreenState.Account ? Icons.person
                             : sheet.kind === ProfileScreenState.Subscription ? Icons.premium
                             : Icons.barChart
                        size: MorvaneTheme.iconSizeRow
                        color: MorvaneTheme.accent
                    }
                }
                Text {
                    objectName: "detailsSheetTitle"
                    Layout.fillWidth: true
                    text: sheet.profile.sheetTitle
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.titleLargeSize
                    font.bold: true
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                IconButton {
                    objectName: "detailsSheetClose"
                    glyph: Icons.close
                    accessibleName: Texts.profileSheetClose
                    onClicked: sheet.profile.closeSheet()
                }
            }

            Repeater {
                model: sheet.profile.sheetRows
                DetailRow {
                    required property var modelData
                    required property int index
                    objectName: "detailRow" + index
                    Layout.fillWidth: true
                    label: modelData.label
                    value: modelData.value
                }
            }

            // The account sheet's footer.
            Rectangle {
                objectName: "googlePasswordInfo"
                visible: sheet.profile.sheetFooter === ProfileScreenState.GoogleAccount
                Layout.fillWidth: true
                Layout.topMargin: MorvaneTheme.spacingS
                implicitHeight: info.implicitHeight + 2 * MorvaneTheme.controlPadding
                radius: MorvaneTheme.radiusRow
                color: MorvaneTheme.alpha(MorvaneTheme.seed, 0.10)
                border.width: 1
                border.color: MorvaneTheme.alpha(MorvaneTheme.seed, 0.35)
                RowLayout {
                    id: info
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: MorvaneTheme.controlPadding
                    spacing: MorvaneTheme.spacingXl
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        glyph: Icons.info
                        size: MorvaneTheme.iconSizeMedium
                        color: MorvaneTheme.accent
                    }
                    Text {
                        Layout.fillWidth: true
                        text: Texts.profileGoogleNote
                        textFormat: Text.PlainText
                        color: MorvaneTheme.textSecondary
                        font.pixelSize: MorvaneTheme.detailSize
                        wrapMode: Text.Wrap
                    }
                }
            }
            ProfileButton {
                objectName: "changePasswordButton"
                visible: sheet.profile.sheetFooter === ProfileScreenState.EmailAccount
                Layout.fillWidth: true
                Layout.topMargin: MorvaneTheme.spacingS
                text: Texts.profileChangePasswordButton
                glyph: Icons.lockReset
                tone: MorvaneTheme.accent
                busy: sheet.profile.changingPassword
                busyText: Texts.profileChangePasswordBusy
                onClicked: sheet.profile.changePasswordFromSheet()
            }
            ProfileButton {
                objectName: "deleteAccountButton"
                visible: sheet.profile.sheetFooter !== ProfileScreenState.NoFooter
                Layout.fillWidth: true
                text: Texts.profileDeleteAccountButton
                glyph: Icons.deleteForever
                tone: MorvaneTheme.danger
                busy: sheet.profile.deletingAccount
                busyText: Texts.profileDeleteAccountBusy
                onClicked: sheet.profile.deleteAccountFromSheet()
            }
        }
    }
}
