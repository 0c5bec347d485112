pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Morvane

// The circular power button with its rings and waves, the caption and the status line.
Column {
    id: section
    property color tone
    property bool connected
    property bool busyLook
    property string caption
    property string statusMessage
    // Waves run only while someone can see them.
    property bool animate: true
    signal tapped()

    spacing: MorvaneTheme.spacingL

    Item {
        id: area
        objectName: "powerWaves"
        readonly property bool moving: waves.running
        width: MorvaneTheme.powerAreaSize
        height: MorvaneTheme.powerAreaSize
        anchors.horizontalCenter: parent.horizontalCenter

        property real wave
        NumberAnimation on wave {
            id: waves
            from: 0
            to: 1
            duration: 1450
            loops: Animation.Infinite
            running: section.animate
        }
        // Where the CPU draws the scene (Qt Quick's software renderer), every step of the waves
        // repaints the button's area: there they take 30 steps a second instead of one a frame,
        // and the frames in between repaint nothing.
        readonly property real waveStep: GraphicsInfo.api === GraphicsInfo.Software ? 1000 / 30 / waves.duration : 0
        readonly property real shownWave: waveStep > 0 ? Math.floor(wave / waveStep) * waveStep : wave

        Repeater {
            model: [{ d: 194, o: 0.30 }, { d: 164, o: 0.18 }, { d: 136, o: 0.13 }]
            Rectangle {
                required property var modelData
                anchors.centerIn: parent
                width: modelData.d
                height: modelData.d
                radius: width / 2
                color: "transparent"
                border.width: MorvaneTheme.outlineWidth
                border.color: section.tone
                opacity: modelData.o
            }
        }

        Repeater {
            model: [{ shift: 0, w: 1.35, o: 0.22 }, { shift: 0.32, w: 1.05, o: 0.15 }, { shift: 0.64, w: 0.85, o: 0.10 }]
            PowerWaveRing {
                required property var modelData
                phase: (area.shownWave + modelData.shift) % 1
                lineWidth: modelData.w
                baseOpacity: modelData.o * (section.busyLook ? 1.75 : 1)
                tone: section.tone
            }
        }

        SoftGlow {
            anchors.fill: ring
            anchors.margins: -glowRadius
            glowRadius: 15
            spread: 0.15
            cornerRadius: ring.radius
            color: section.tone
            opacity: section.connected ? 0.28 : 0.20
            Behavior on opacity { NumberAnimation { duration: 220 } }
        }

        AbstractButton {
            id: ring
            objectName: "powerButton"
            readonly property real radius: width / 2
            anchors.centerIn: parent
            width: MorvaneTheme.powerButtonSize
            height: MorvaneTheme.powerButtonSize
            activeFocusOnTab: true
            onClicked: section.tapped()

            background: Rectangle {
                radius: ring.radius
                color: MorvaneTheme.powerRing
                border.width: ring.visualFocus ? MorvaneTheme.focusWidth : 0
                border.color: MorvaneTheme.textPrimary
            }
            contentItem: Item {
                // The disc's fill; its outline is a rectangle's border, which Qt Quick antialiases
                // (a shape's stroke is drawn with jagged edges).
                Shape {
                    id: disc
                    anchors.centerIn: parent
                    width: MorvaneTheme.powerCoreSize
                    height: MorvaneTheme.powerCoreSize
                    ShapePath {
                        strokeWidth: -1
                        fillGradient: RadialGradient {
                            centerX: 49; centerY: 49; centerRadius: 49 * 0.88
                            focalX: 49; focalY: 49
                            GradientStop { position: 0.0; color: MorvaneTheme.alpha(section.tone, 0.48) }
                            GradientStop { position: 0.55; color: MorvaneTheme.alpha(section.tone, 0.14) }
                            GradientStop { position: 1.0; color: MorvaneTheme.powerCore }
                        }
                        startX: 49; startY: 0
                        PathArc { x: 49; y: 98; radiusX: 49; radiusY: 49 }
                        PathArc { x: 49; y: 0; radiusX: 49; radiusY: 49 }
                    }
                }
                Rectangle {
                    objectName: "powerDiscOutline"
                    anchors.fill: disc
                    radius: width / 2
                    color: "transparent"
                    border.width: 1.4
                    border.color: MorvaneTheme.alpha(section.tone, 0.74)
                    antialiasing: true
                }
                Icon {
                    anchors.centerIn: parent
                    glyph: Icons.power
                    size: MorvaneTheme.powerIconSize
                    color: section.tone
                }
                scale: ring.down ? 0.96 : 1
                Behavior on scale { NumberAnimation { duration: 90 } }
            }

            Accessible.role: Accessible.Button
            Accessible.name: section.caption
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onSpacePressed: clicked()
        }
    }

    Text {
        objectName: "powerCaption"
        anchors.horizontalCenter: parent.horizontalCenter
        text: section.caption
        textFormat: Text.PlainText
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.titleSmallSize
        font.bold: true
    }
    Text {
        objectName: "statusMessage"
        width: section.width
        text: section.statusMessage
        textFormat: Text.PlainText
        color: MorvaneTheme.textSecondary
        font.pixelSize: MorvaneTheme.footnoteSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
