import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// One server of the list: its flag, name and latency, a "PRO" chip for premium servers, the
// signal bars and the favourite heart. The selected server has a blue outline.
AbstractButton {
    id: card
    // The roles of the server list that the card shows. The id has 64 bits, which a QML int has not.
    required property double serverId
    required property string name
    required property string country
    required property string pingLine
    required property bool premium
    required property bool favorite
    required property bool selected
    signal favoriteToggled()

    implicitHeight: MorvaneTheme.serverCardHeight
    hoverEnabled: true
    activeFocusOnTab: true
    leftPadding: MorvaneTheme.controlPadding
    rightPadding: MorvaneTheme.spacingS

    background: Card {
        radius: MorvaneTheme.radiusServerCard
        opacity: card.down ? 0.85 : 1.0
        Rectangle {
            anchors.fill: parent
            radius: MorvaneTheme.radiusServerCard
            color: card.hovered && !card.selected ? MorvaneTheme.cardHovered : "transparent"
            border.width: MorvaneTheme.focusWidth
            border.color: card.selected ? MorvaneTheme.accent
                        : card.visualFocus ? MorvaneTheme.focusOutline
                        : MorvaneTheme.outline
        }
    }

    contentItem: RowLayout {
        spacing: MorvaneTheme.spacingXl

        CountryFlag {
            country: card.country
            size: MorvaneTheme.serverFlagSize
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.titleGap
            Text {
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: MorvaneTheme.titleSmallSize
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: card.pingLine
                textFormat: Text.PlainText
                color: MorvaneTheme.textSecondary
                font.pixelSize: MorvaneTheme.detailSize
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            visible: card.premium
            implicitWidth: proText.implicitWidth + MorvaneTheme.spacingXxl
            implicitHeight: MorvaneTheme.chipHeight
            radius: MorvaneTheme.radiusControl
            color: MorvaneTheme.proChip
            Text {
                id: proText
                anchors.centerIn: parent
                text: Texts.serversProChip
                textFormat: Text.PlainText
                color: MorvaneTheme.proChipText
                font.pixelSize: MorvaneTheme.captionSize
                font.bold: true
            }
        }
        SignalBars {
            heights: [8, 12, 16, 20]
        }
        IconButton {
            objectName: "favoriteButton"
            glyph: card.favorite ? Icons.favorite : Icons.favoriteBorder
            contentItem: Icon {
                glyph: card.favorite ? Icons.favorite : Icons.favoriteBorder
                size: MorvaneTheme.iconSizeLarge
                color: card.favorite ? MorvaneTheme.accent : MorvaneTheme.textSecondary
            }
            accessibleName: card.favorite ? Texts.serversRemoveFavorite : Texts.serversAddFavorite
            onClicked: card.favoriteToggled()
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: pingLine + (premium ? ", " + Texts.serversProChip : "")
                            + (selected ? ", " + Texts.serversSelected : "")
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
