import QtQuick
import Morvane

// A text field of the profile's dialogs, its label kept small at the top of the frame so it
// still names the field once something is typed.
NamedTextField {
    id: field
    property string label

    color: MorvaneTheme.textPrimary
    selectionColor: MorvaneTheme.seed
    selectedTextColor: MorvaneTheme.textPrimary
    font.pixelSize: MorvaneTheme.labelSize
    leftPadding: MorvaneTheme.controlPadding
    rightPadding: MorvaneTheme.controlPadding
    topPadding: MorvaneTheme.dialogFieldTopPadding
    bottomPadding: MorvaneTheme.dialogFieldBottomPadding
    implicitHeight: MorvaneTheme.fieldHeight
    selectByMouse: true
    opacity: enabled ? 1 : 0.6

    background: Rectangle {
        radius: MorvaneTheme.radiusControl
        color: MorvaneTheme.dialogFieldFill
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? MorvaneTheme.accent : MorvaneTheme.outline
        Text {
            x: field.leftPadding
            y: 8
            text: field.label
            textFormat: Text.PlainText
            color: field.activeFocus ? MorvaneTheme.accent : MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.captionSize
            font.bold: true
        }
    }
    Accessible.name: label
}
