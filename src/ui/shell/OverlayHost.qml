import QtQuick
import Morvane

// The overlays over the window: what Ui.overlays opens, made over the state of its opening and
// let go when that state finishes. The state goes with the overlay's item.
Item {
    id: host
    // The overlays made here and not yet let go.
    property var made: []

    // The one mapping from an overlay's kind to what draws it.
    function componentOf(kind) {
        switch (kind) {
        case Overlays.Confirm: return confirmDialog
        case Overlays.LeftoverBlock: return leftoverBlockDialog
        case Overlays.Gate: return gateDialog
        case Overlays.Closing: return closingOverlay
        }
        return null
    }

    Component {
        id: confirmDialog
        ConfirmDialog {}
    }
    Component {
        id: leftoverBlockDialog
        LeftoverBlockDialog {}
    }
    Component {
        id: gateDialog
        GateDialog {}
    }
    Component {
        id: closingOverlay
        ClosingOverlay {}
    }

    Connections {
        target: Ui.overlays
        function onOpenRequested(kind, logic) {
            const overlay = host.componentOf(kind).createObject(host, { logic: logic })
            Ui.overlays.overlayShown(overlay, logic)
            host.made.push(overlay)
            overlay.open()
        }
        function onCloseRequested(logic) {
            const at = host.made.findIndex(overlay => overlay.logic === logic)
            if (at < 0)
                return
            const overlay = host.made.splice(at, 1)[0]
            overlay.close()
            overlay.destroy() // later, once the closing has run
        }
    }
}
