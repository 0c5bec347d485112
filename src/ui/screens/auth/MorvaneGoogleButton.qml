import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// "Continue with Google": the G on a small white tile, then the text; while busy the whole button
// fades and reads "Please wait...".
AbstractButton {
    id: button
    property bool busy: false
    property string busyLabel

    implicitHeight: MorvaneTheme.buttonHeight
    enabled: !busy
    opacity: busy ? 0.55 : 1
    hoverEnabled: true
    activeFocusOnTab: true
    text: busy ? busyLabel : Texts.signInGoogleButton

    background: Rectangle {
        radius: MorvaneTheme.radiusWideButton
        color: button.down ? MorvaneTheme.fieldFillPressed
             : button.hovered ? MorvaneTheme.fieldFillHovered
             : MorvaneTheme.fieldFill
        border.width: button.visualFocus ? MorvaneTheme.focusWidth : 1
        border.color: button.visualFocus ? MorvaneTheme.accent : MorvaneTheme.cardOutline
    }
    contentItem: Item {
        RowLayout {
            anchors.centerIn: parent
            spacing: MorvaneTheme.spacingXl
            Rectangle {
                Layout.preferredWidth: MorvaneTheme.iconSizeXl
                Layout.preferredHeight: MorvaneTheme.iconSizeXl
                radius: MorvaneTheme.radiusLogoTile
                color: MorvaneTheme.logoTile
                Image {
                    anchors.centerIn: parent
                    width: MorvaneTheme.iconSizeMedium
                    height: MorvaneTheme.iconSizeMedium
                    source: "qrc:/Morvane/assets/images/google_g_logo.svg"
                    sourceSize.width: MorvaneTheme.iconSizeMedium * 2
                    sourceSize.height: MorvaneTheme.iconSizeMedium * 2
                    Accessible.ignored: true
                }
            }
            Text {
                text: button.text
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.labelSize
                font.weight: Font.Medium
            }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
