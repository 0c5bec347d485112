pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Morvane

// One paid plan as fixed information: its badge, name, description and features, in its colour.
Rectangle {
    id: card
    property color tint
    property string name
    property string description
    property var features: []

    implicitHeight: column.implicitHeight + 2 * MorvaneTheme.cardPadding
    radius: MorvaneTheme.radiusHeader
    color: MorvaneTheme.panel
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.alpha(tint, 0.18)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: MorvaneTheme.cardPadding
        spacing: MorvaneTheme.spacingXl

        RowLayout {
            Layout.fillWidth: true
            spacing: MorvaneTheme.iconGap
            // At the top of the row, as the feature lines' checks are: a centred item in a row
            // whose height settles while the page is first drawn kept its first place on screen
            // (Qt 6.4), and the plans page opened from Settings drew its first card so.
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: MorvaneTheme.planIconBoxSize
                Layout.preferredHeight: MorvaneTheme.planIconBoxSize
                radius: width / 2
                color: MorvaneTheme.alpha(card.tint, 0.13)
                Icon {
                    anchors.centerIn: parent
                    glyph: Icons.premium
                    size: MorvaneTheme.iconSizeLarge
                    color: card.tint
                }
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
                }
                Text {
                    Layout.fillWidth: true
                    text: card.description
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textSecondary
                    font.pixelSize: MorvaneTheme.detailSize
                    wrapMode: Text.Wrap
                }
            }
        }

        Repeater {
            model: card.features
            RowLayout {
                required property string modelData
                Layout.fillWidth: true
                spacing: MorvaneTheme.spacingL
                Icon {
                    Layout.alignment: Qt.AlignTop
                    glyph: Icons.checkCircle
                    size: MorvaneTheme.iconSizeSmall
                    color: card.tint
                }
                Text {
                    Layout.fillWidth: true
                    text: parent.modelData
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.bodySize
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: name + ". " + description + " " + features.join(", ")
}
