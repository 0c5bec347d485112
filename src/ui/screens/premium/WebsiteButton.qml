import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A link as a card: an icon in a tinted circle, a title over a subtitle, and a chevron.
AbstractButton {
    id: button
    property string glyph
    property string title
    property string subtitle

    implicitHeight: MorvaneTheme.websiteButtonHeight
    hoverEnabled: true
    activeFocusOnTab: true
    leftPadding: MorvaneTheme.cardLeftPadding
    rightPadding: MorvaneTheme.cardRightPadding

    background: Rectangle {
        radius: MorvaneTheme.radiusActionCard
        color: MorvaneTheme.infoCard
        opacity: button.down ? 0.85 : 1
        border.width: button.visualFocus || button.hovered ? 1 : 0
        border.color: MorvaneTheme.alpha(MorvaneTheme.planBlue, 0.7)
    }
    contentItem: RowLayout {
        spacing: MorvaneTheme.iconGap
        Rectangle {
            Layout.preferredWidth: MorvaneTheme.iconSizeDialog
            Layout.preferredHeight: MorvaneTheme.iconSizeDialog
            radius: width / 2
            color: MorvaneTheme.alpha(MorvaneTheme.planBlue, 0.14)
            Icon {
                anchors.centerIn: parent
                glyph: button.glyph
                size: MorvaneTheme.iconSize
                color: MorvaneTheme.planBlue
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.titleGap
            Text {
                Layout.fillWidth: true
                text: button.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.labelSize
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: button.subtitle
                textFormat: Text.PlainText
                color: MorvaneTheme.textMuted
                font.pixelSize: MorvaneTheme.footnoteSize
                elide: Text.ElideRight
            }
        }
        Icon {
            glyph: Icons.chevronRight
            size: MorvaneTheme.iconSizeLarge
            color: MorvaneTheme.textMuted
        }
    }

    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
