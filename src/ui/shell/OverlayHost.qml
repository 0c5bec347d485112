import QtQuick
import Morvane

// The overlays over the window: what Ui.overlays opens, made over the state of its opening and
// let go when that state finishes. The state goes with the overlay's item. An overlay's file is
// read when it first opens, so the window's first frame waits for none of them.
Item {
    id: host
    // The overlays made here and not yet let go.
    property var made: []

    // The one mapping from an overlay's kind to the file that draws it.
    function fileOf(kind) {
        switch (kind) {
        case Overlays.Confirm: return Qt.resolvedUrl("../dialogs/ConfirmDialog.qml")
        case Overlays.LeftoverBlock: return Qt.resolvedUrl("../screens/home/LeftoverBlockDialog.qml")
        case Overlays.Gate: return Qt.resolvedUrl("../dialogs/GateDialog.qml")
        case Overlays.Closing: return Qt.resolvedUrl("ClosingOverlay.qml")
        case Overlays.ChangePassword: return Qt.resolvedUrl("../screens/profile/ChangePasswordDialog.qml")
        case Overlays.DeleteCode: return Qt.resolvedUrl("../screens/profile/DeleteCodeDialog.qml")
        case Overlays.DetailsSheet: return Qt.resolvedUrl("../screens/profile/DetailsSheet.qml")
        }
        return ""
    }

    Connections {
        target: Ui.overlays
        function onOpenRequested(kind, logic) {
            const component = Qt.createComponent(host.fileOf(kind))
            const overlay = component.createObject(host, { logic: logic })
            Ui.overlays.overlayShown(overlay, logic)
            host.made.push(overlay)
            // Made from a file chosen at run time, the frame is only an object to qmllint.
            overlay.open() // qmllint disable type
        }
        function onCloseRequested(logic) {
            const at = host.made.findIndex(overlay => overlay.logic === logic)
            if (at < 0)
                return
            const overlay = host.made.splice(at, 1)[0]
            overlay.close()
            overlay.destroy(1000) // once its closing transition has run
        }
    }
}
