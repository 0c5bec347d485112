import QtQuick
import QtQuick.Layouts
import Morvane

// One row of a detail sheet: the label at the left, the value at the right; long texts wrap.
Rectangle {
    id: detail
    property string label
    property string value

    implicitHeight: Math.max(MorvaneTheme.compactButtonHeight, row.implicitHeight + MorvaneTheme.detailRowPaddings)
    radius: MorvaneTheme.radiusRow
    color: MorvaneTheme.detailRowFill
    border.width: MorvaneTheme.outlineWidth
    border.color: MorvaneTheme.detailRowOutline

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: MorvaneTheme.controlPadding
        anchors.rightMargin: MorvaneTheme.controlPadding
        spacing: MorvaneTheme.spacingXl
        Text {
            Layout.maximumWidth: row.width * 0.5
            text: detail.label
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "value"
            Layout.fillWidth: true
            text: detail.value
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.bodySize
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
        }
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value
}
