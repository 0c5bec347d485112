import QtQuick
import QtQuick.Controls
import Morvane

// A text field of the profile's dialogs, with its label inside the frame.
TextField {
    id: field
    property string label

    placeholderText: label
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
    color: MorvaneTheme.textPrimary
    selectionColor: MorvaneTheme.seed
    selectedTextColor: MorvaneTheme.textPrimary
    font.pixelSize: 15
    leftPadding: 14
    rightPadding: 14
    implicitHeight: 48
    selectByMouse: true
    opacity: enabled ? 1 : 0.6

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.04)
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? MorvaneTheme.accent : MorvaneTheme.outline
    }
    Accessible.name: label
}
