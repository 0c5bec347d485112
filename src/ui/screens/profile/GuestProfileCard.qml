import QtQuick
import QtQuick.Layouts
import Morvane

// For a guest: the way to sign in or register.
Card {
    id: card
    signal loginRequested()

    implicitHeight: column.implicitHeight + 2 * MorvaneTheme.panelPadding

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: MorvaneTheme.panelPadding
        spacing: MorvaneTheme.spacingL

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: MorvaneTheme.guestAvatarSize
            Layout.preferredHeight: MorvaneTheme.guestAvatarSize
            radius: width / 2
            color: MorvaneTheme.alpha(MorvaneTheme.seed, 0.14)
            border.width: MorvaneTheme.outlineWidth
            border.color: MorvaneTheme.alpha(MorvaneTheme.seed, 0.45)
            Icon {
                anchors.centerIn: parent
                glyph: Icons.login
                size: MorvaneTheme.iconSizeXl
                color: MorvaneTheme.accent
            }
        }
        Text {
            Layout.fillWidth: true
            text: Texts.profileGuestTitle
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleLargeSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: Texts.profileGuestText
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            lineHeight: MorvaneTheme.textLineHeight
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        ProfileButton {
            objectName: "profileLoginButton"
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingS
            text: Texts.loginRegisterButton
            glyph: Icons.personAdd
            tone: MorvaneTheme.seed
            filled: true
            onClicked: card.loginRequested()
        }
    }
}
