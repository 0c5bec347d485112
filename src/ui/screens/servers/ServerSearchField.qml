import QtQuick
import QtQuick.Controls
import Morvane

// A one-line search box with a magnifier and, while it holds text, a clear button.
TextField {
    id: field
    signal cleared()

    implicitHeight: 44
    leftPadding: 42
    rightPadding: clearButton.visible ? 42 : 14
    color: MorvaneTheme.textPrimary
    placeholderText: Texts.serversSearchPlaceholder
    placeholderTextColor: MorvaneTheme.textSecondary
    selectionColor: MorvaneTheme.seed
    selectedTextColor: MorvaneTheme.textPrimary
    font.pixelSize: MorvaneTheme.bodySize
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true

    background: Rectangle {
        radius: MorvaneTheme.radiusControl
        color: MorvaneTheme.panel
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? MorvaneTheme.accent : MorvaneTheme.outline
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: MorvaneTheme.spacingXl
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.search
        size: MorvaneTheme.iconSizeMedium
        color: MorvaneTheme.textSecondary
    }
    IconButton {
        id: clearButton
        objectName: "serverSearchClear"
        visible: field.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 38
        implicitHeight: 38
        glyph: Icons.close
        contentItem: Icon {
            glyph: Icons.close
            size: MorvaneTheme.iconSizeSmall
            color: MorvaneTheme.textSecondary
        }
        accessibleName: Texts.serversClearSearch
        onClicked: {
            field.clear()
            field.cleared()
        }
    }

    Accessible.role: Accessible.EditableText
    Accessible.name: Texts.serversSearchName
    Keys.onEscapePressed: {
        field.clear()
        field.cleared()
    }
}
