#pragma once

#include "ui/overlay_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace morvane {

// The overlays laid over the window, each with the state of its one opening, as the navigator
// keeps the pages: a state opens its overlay here, the window's overlay host only mirrors what it
// is told (it makes the overlay's item when one opens and lets it go when it closes), and the
// state goes with its item.
class Overlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Overlays belongs to the window")
    // Overlays open now.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Kind {
        // A question with "Cancel" and a filled answer (ConfirmState).
        Confirm,
        // What to do with a block an earlier run left (LeftoverBlockState).
        LeftoverBlock,
        // The maintenance or force-update dialog (GateState).
        Gate,
        // The closing overlay while the exit clean-up runs (ClosingState).
        Closing,
        // "Change Password" (ChangePasswordDialogState).
        ChangePassword,
        // The e-mailed code of an account deletion (DeleteCodeState).
        DeleteCode,
        // The profile's detail sheet (SheetState).
        DetailsSheet,
    };
    Q_ENUM(Kind)

    struct OpenOverlay {
        Kind kind;
        QPointer<OverlayState> state;
    };

    using QObject::QObject;

    int count() const { return int(m_open.size()); }
    const std::vector<OpenOverlay>& open() const { return m_open; }

    // Lays `kind` over the window, drawn over `state`, this opening's: held here until the
    // overlay's item takes it over. When the state finishes, the overlay closes; one never drawn
    // (no window) goes then.
    template<typename State> State* open(Kind kind, State* state) {
        openState(kind, state);
        return state;
    }

    // The overlay host's report: `item` draws `state`, which goes with the item from now on.
    Q_INVOKABLE void overlayShown(QObject* item, morvane::OverlayState* state);

signals:
    // The host makes the overlay of `kind` over `state` and opens it.
    void openRequested(morvane::Overlays::Kind kind, morvane::OverlayState* state);
    // The host closes the overlay drawn over `state`.
    void closeRequested(morvane::OverlayState* state);
    void countChanged();

private:
    void openState(Kind kind, OverlayState* state);
    void onFinished(OverlayState* state);

    std::vector<OpenOverlay> m_open;
};

} // namespace morvane
