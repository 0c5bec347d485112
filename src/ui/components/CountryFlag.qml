import QtQuick
import Morvane

// A country's flag in a small rounded frame with a faint glow; a globe where no flag is bundled.
Item {
    id: flag
    property string country
    property real size: MorvaneTheme.flagSize
    readonly property string asset: Ui.flagAsset(country)

    implicitWidth: 1.42 * size
    implicitHeight: 0.92 * size

    SoftGlow {
        anchors.fill: frame
        anchors.margins: -glowRadius
        glowRadius: 6
        spread: 0.1
        cornerRadius: frame.radius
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
    RoundedPicture {
        objectName: "flagPicture"
        anchors.fill: parent
        anchors.margins: 1.2
        visible: flag.asset !== ""
        source: flag.asset
        radius: 0.16 * flag.size
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1.2
        visible: flag.asset === ""
        radius: 0.16 * flag.size
        color: MorvaneTheme.flagFallback
        Icon {
            anchors.centerIn: parent
            glyph: Icons.globe
            size: 0.52 * flag.size
            opacity: 0.9
        }
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: country
}
