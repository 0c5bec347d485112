import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 420
    height: 760
    visible: true
    title: qsTr("Morvane VPN")
    color: "#020711"

    Label {
        anchors.centerIn: parent
        text: qsTr("Morvane VPN")
        color: "white"
        font.pixelSize: 24
    }
}
