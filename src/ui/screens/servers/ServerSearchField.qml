import QtQuick
import QtQuick.Controls
import Morvane

// A one-line search box with a magnifier and, while it holds text, a clear button.
TextField {
    id: field
    signal cleared()

    implicitHeight: MorvaneTheme.searchFieldHeight
    leftPadding: MorvaneTheme.controlSize
    rightPadding: clearButton.visible ? MorvaneTheme.controlSize : MorvaneTheme.controlPadding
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
        anchors.rightMargin: MorvaneTheme.spacingXxs
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: MorvaneTheme.clearButtonSize
        implicitHeight: MorvaneTheme.clearButtonSize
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
