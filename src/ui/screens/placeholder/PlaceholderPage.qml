import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvane

// A page whose screen is still to come: its title, and a way back when it was opened over
// another page.
Item {
    id: page
    property string title
    property bool canGoBack: false
    // The navigator's page this item shows, when it was opened over another page.
    property int page: -1

    StackView.onRemoved: if (page >= 0) Ui.navigator.pageClosed(page)

    ScreenBackground { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            IconButton {
                objectName: "backButton"
                visible: page.canGoBack
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.back
                accessibleName: "Back"
                onClicked: Ui.navigator.back()
            }
            Text {
                anchors.centerIn: parent
                text: page.title
                textFormat: Text.PlainText
                color: MorvaneTheme.textPrimary
                font.pixelSize: 20
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: page.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Keys.onEscapePressed: if (canGoBack) Ui.navigator.back()
}
