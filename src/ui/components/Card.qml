import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Morvane

// The look of every card: rounded corners, a faint outline, a diagonal fill and a soft blue
// shadow below.
Item {
    id: card
    property int radius: MorvaneTheme.radiusActionCard
    default property alias content: body.data

    Effects.RectangularGlow {
        anchors.fill: face
        anchors.topMargin: 16
        anchors.bottomMargin: -16
        glowRadius: 14
        spread: 0
        cornerRadius: card.radius + glowRadius
        color: MorvaneTheme.cardShadow
        opacity: 0.10
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: card.radius
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: MorvaneTheme.cardFillStart }
            GradientStop { position: 1.0; color: MorvaneTheme.cardFillEnd }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(MorvaneTheme.outline.r, MorvaneTheme.outline.g, MorvaneTheme.outline.b,
                              MorvaneTheme.outlineOpacity)
    }
    Item {
        id: body
        anchors.fill: parent
    }
}
