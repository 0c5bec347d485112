import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A full-width tappable card: a leading flag of `flagCountry` where `flagged` (or an icon in a blue
// circle), a title over a subtitle, and a trailing piece (or a chevron).
AbstractButton {
    id: card
    property string glyph
    property string title
    property string subtitle
    property bool flagged: false
    property string flagCountry
    property Component trailing: null

    implicitHeight: MorvaneTheme.actionCardHeight
    hoverEnabled: true
    activeFocusOnTab: enabled

    background: Card {
        radius: MorvaneTheme.radiusActionCard
        opacity: card.down ? 0.85 : 1.0
        Rectangle {
            anchors.fill: parent
            radius: MorvaneTheme.radiusActionCard
            color: "transparent"
            border.width: card.visualFocus || card.hovered ? 1 : 0
            border.color: MorvaneTheme.focusOutline
        }
    }

    leftPadding: MorvaneTheme.cardLeftPadding
    rightPadding: MorvaneTheme.cardRightPadding

    contentItem: RowLayout {
        spacing: MorvaneTheme.iconGap

        CountryFlag {
            visible: card.flagged
            country: card.flagCountry
            size: MorvaneTheme.flagSize
        }
        Rectangle {
            visible: !card.flagged
            implicitWidth: MorvaneTheme.controlSize
            implicitHeight: MorvaneTheme.controlSize
            radius: MorvaneTheme.controlSize / 2
            color: MorvaneTheme.iconCircleFill
            border.width: MorvaneTheme.outlineWidth
            border.color: MorvaneTheme.iconCircleOutline
            Icon {
                anchors.centerIn: parent
                glyph: card.glyph
                size: MorvaneTheme.iconSize
                color: MorvaneTheme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.titleGap
            Text {
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.labelSize
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: card.subtitle
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.footnoteSize
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Loader {
            active: card.trailing !== null
            visible: active
            sourceComponent: card.trailing
        }
        Icon {
            visible: card.trailing === null
            glyph: Icons.chevronRight
            size: MorvaneTheme.iconSizeLarge
            color: MorvaneTheme.textSecondary
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
