import QtQuick
import QtQuick.Controls
import Morvane

// A 42 x 42 tappable square with a white 25 px icon.
AbstractButton {
    id: button
    property string glyph
    property string accessibleName

    implicitWidth: MorvaneTheme.controlSize
    implicitHeight: MorvaneTheme.controlSize
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: enabled

    background: Rectangle {
        radius: MorvaneTheme.radiusIconButton
        color: button.down ? MorvaneTheme.iconButtonPressed
             : button.hovered ? MorvaneTheme.iconButtonHovered
             : "transparent"
        border.width: button.visualFocus ? 1 : 0
        border.color: MorvaneTheme.accent
    }
    contentItem: Icon {
        glyph: button.glyph
        size: MorvaneTheme.iconButtonGlyphSize
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
