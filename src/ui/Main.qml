import QtQuick
import QtQuick.Controls.Basic
import Morvane

ApplicationWindow {
    id: window
    width: 420
    height: 760
    visible: true
    title: "Morvane VPN"
    color: MorvaneTheme.background
    font.family: MorvaneTheme.fontFamily
}
