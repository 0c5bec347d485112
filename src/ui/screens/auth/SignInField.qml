import QtQuick
import QtQuick.Controls
import Morvane

// One labelled field of a sign-in form: an icon before the text, the label inside the box (it
// moves up once the field has focus or text), a filled dark box whose thin border turns blue with
// focus, and for a password a control that shows or hides what was typed.
FocusScope {
    id: field
    property string label
    property string glyph
    property bool obscured: false
    // The form's buffer for this field.
    property string text
    property int inputMethodHints: Qt.ImhNone
    property int maximumLength: 32767
    property bool editable: true
    // What was typed is shown (a password field's control).
    property bool revealed: false
    readonly property bool floating: input.activeFocus || input.text.length > 0
    // The user changed the text.
    signal edited(string text)
    // The user pressed Enter.
    signal submitted()

    implicitHeight: MorvaneTheme.fieldHeight
    opacity: editable ? 1 : 0.6

    NamedTextField {
        id: input
        objectName: field.objectName + "Input"
        anchors.fill: parent
        focus: true
        enabled: field.editable
        text: field.text
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
        echoMode: field.obscured && !field.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.obscured
                          ? field.inputMethodHints | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                          : field.inputMethodHints
        maximumLength: field.maximumLength
        color: MorvaneTheme.textPrimary
        selectionColor: MorvaneTheme.seed
        selectedTextColor: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.labelSize
        leftPadding: MorvaneTheme.fieldIconInset
        rightPadding: field.obscured ? MorvaneTheme.fieldRevealInset : MorvaneTheme.spacingXxl
        topPadding: MorvaneTheme.spacingHuge
        bottomPadding: MorvaneTheme.spacingM
        verticalAlignment: TextInput.AlignVCenter

        background: Rectangle {
            radius: MorvaneTheme.radiusRow
            color: MorvaneTheme.fieldFill
            border.width: input.activeFocus ? 1.5 : 1
            border.color: input.activeFocus ? MorvaneTheme.seed : MorvaneTheme.cardOutline
        }

        Accessible.name: field.label
    }

    Icon {
        x: 15
        anchors.verticalCenter: parent.verticalCenter
        glyph: field.glyph
        size: MorvaneTheme.iconSize
        color: input.activeFocus ? MorvaneTheme.accent : MorvaneTheme.textSecondary
    }

    Text {
        x: 50
        width: parent.width - x - input.rightPadding
        y: field.floating ? 9 : (parent.height - height) / 2
        text: field.label
        textFormat: Text.PlainText
        color: field.floating && input.activeFocus ? MorvaneTheme.accent : MorvaneTheme.textSecondary
        font.pixelSize: field.floating ? MorvaneTheme.footnoteSize : MorvaneTheme.labelSize
        elide: Text.ElideRight
        Accessible.ignored: true
        Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }

    AbstractButton {
        id: reveal
        objectName: field.objectName + "Reveal"
        visible: field.obscured
        anchors.right: parent.right
        anchors.rightMargin: MorvaneTheme.spacingS
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: MorvaneTheme.controlSize
        implicitHeight: MorvaneTheme.controlSize
        hoverEnabled: true
        activeFocusOnTab: true
        text: field.revealed ? Texts.signInHidePassword : Texts.signInShowPassword
        onClicked: field.revealed = !field.revealed

        background: Rectangle {
            radius: MorvaneTheme.radiusIconButton
            color: reveal.down ? MorvaneTheme.iconButtonPressed
                 : reveal.hovered ? MorvaneTheme.iconButtonHovered
                 : "transparent"
            border.width: reveal.visualFocus ? 1 : 0
            border.color: MorvaneTheme.accent
        }
        contentItem: Icon {
            glyph: field.revealed ? Icons.visibilityOff : Icons.visibility
            size: MorvaneTheme.iconSize
            color: reveal.hovered || reveal.visualFocus ? MorvaneTheme.textPrimary : MorvaneTheme.textSecondary
        }

        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }
}
