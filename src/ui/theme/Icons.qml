pragma Singleton
import QtQuick

// Codepoints of the bundled Material Icons font, by the names the screens use.
QtObject {
    readonly property string menu: "\ue5d2"
    readonly property string bell: "\ue7f4"
    readonly property string bolt: "\uea0b"
    readonly property string power: "\ue8ac"
    readonly property string arrowDown: "\ue5db"
    readonly property string arrowUp: "\ue5d8"
    readonly property string timer: "\ue425"
    readonly property string premium: "\ue7af"
    readonly property string home: "\ue88a"
    readonly property string serverRack: "\ue875"
    readonly property string starOutline: "\ue83a"
    readonly property string personOutline: "\ue7ff"
    readonly property string settings: "\ue8b8"
    readonly property string supportAgent: "\uf0e2"
    readonly property string info: "\ue88e"
    readonly property string logout: "\ue9ba"
    readonly property string shield: "\ue9e0"
    readonly property string globe: "\ue80b"
    readonly property string chevronRight: "\ue5cc"
    readonly property string back: "\ue5c4"
    readonly property string update: "\ue62a"
    readonly property string build: "\ue869"
    readonly property string favorite: "\ue87d"
    readonly property string favoriteBorder: "\ue87e"
    readonly property string refresh: "\ue5d5"
    readonly property string search: "\ue8b6"
    readonly property string error: "\ue000"
    readonly property string close: "\ue5cd"
}
