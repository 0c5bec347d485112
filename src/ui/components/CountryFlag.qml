import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Morvane

// A country's flag in a small rounded frame with a faint glow; a globe where no flag is bundled.
Item {
    id: flag
    property string country
    property real size: 42
    readonly property string asset: Ui.flagAsset(country)

    implicitWidth: 1.42 * size
    implicitHeight: 0.92 * size

    Effects.RectangularGlow {
        anchors.fill: frame
        glowRadius: 6
        spread: 0.1
        cornerRadius: frame.radius + glowRadius
        color: MorvaneTheme.flagGlow
        opacity: 0.14
    }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 0.18 * flag.size
        color: MorvaneTheme.flagFill
        border.width: 1.2
        border.color: MorvaneTheme.flagOutline
    }
    Item {
        id: picture
        anchors.fill: parent
        anchors.margins: 1.2
        visible: false

        Image {
            anchors.fill: parent
            visible: flag.asset !== ""
            source: flag.asset
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: width * 2
            sourceSize.height: height * 2
            smooth: true
        }
        Rectangle {
            anchors.fill: parent
            visible: flag.asset === ""
            color: MorvaneTheme.flagFallback
            Icon {
                anchors.centerIn: parent
                glyph: Icons.globe
                size: 0.52 * flag.size
                opacity: 0.9
            }
        }
    }
    Rectangle {
        id: mask
        anchors.fill: picture
        radius: 0.16 * flag.size
        visible: false
    }
    Effects.OpacityMask {
        anchors.fill: picture
        source: picture
        maskSource: mask
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: country
}
