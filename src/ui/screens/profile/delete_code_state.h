#pragma once

#include "ui/overlay_state.h"

#include <QtQml/qqmlregistration.h>

namespace morvane {

class AccountDeletionFlow;

// One opening of the deletion-code dialog, an overlay of the deletion flow: open while the flow
// waits for the e-mailed code, ended by the flow (a "Cancel", or the account gone). The code and
// the deletion are the flow's.
class DeleteCodeState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The deletion flow makes one for each opening of the code dialog")
    Q_PROPERTY(morvane::AccountDeletionFlow* flow READ flow CONSTANT)
    Q_MOC_INCLUDE("ui/screens/profile/account_deletion.h")

public:
    explicit DeleteCodeState(AccountDeletionFlow& flow, QObject* parent = nullptr)
        : OverlayState(parent), m_flow(flow) {}

    AccountDeletionFlow* flow() const { return &m_flow; }

private:
    AccountDeletionFlow& m_flow;
};

} // namespace morvane
