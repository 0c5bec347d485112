import QtQuick
import Morvane

// The look of every card: rounded corners, a faint outline, a diagonal fill and a soft blue
// shadow below.
Item {
    id: card
    property int radius: MorvaneTheme.radiusActionCard
    default property alias content: body.data

    SoftGlow {
        readonly property real reach: 14
        anchors.fill: parent
        anchors.margins: -reach
        anchors.topMargin: MorvaneTheme.cardShadowDrop - reach
        anchors.bottomMargin: -MorvaneTheme.cardShadowDrop - reach
        glowRadius: reach
        cornerRadius: card.radius
        color: MorvaneTheme.cardShadow
        opacity: 0.10
    }
    GradientRect {
        anchors.fill: parent
        radius: card.radius
        startColor: MorvaneTheme.cardFillStart
        endColor: MorvaneTheme.cardFillEnd
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: MorvaneTheme.outlineWidth
        border.color: MorvaneTheme.cardOutline
    }
    Item {
        id: body
        anchors.fill: parent
    }
}
