/*
 * Carries the update check's requests to the window: both dialogs go to GateDialogs and the error
 * text to MessageBar. It keeps only references to these two, so they must outlive it.
 */
#include "ui/dialogs/gate_presenter.h"

#include "ui/dialogs/gate_dialogs.h"
#include "ui/message_bar.h"

namespace morvane {

GatePresenter::GatePresenter(GateDialogs& dialogs, MessageBar& messages, std::function<bool()> isShown,
                             QObject* parent)
    : ForceUpdatePresenter(parent), m_dialogs(dialogs), m_messages(messages), m_isShown(std::move(isShown)) {}

// Asks the screen's function afresh on each call, so the answer is never stale; an empty function
// would throw here.
bool GatePresenter::isShown() const {
    return m_isShown();
}

void GatePresenter::showMaintenanceDialog(const QString& title, const QString& message) {
    m_dialogs.showMaintenance(title, message);
}

void GatePresenter::showForceUpdateDialog(const QString& title, const QString& message,
                                          std::function<void()> onUpdateNow) {
    m_dialogs.showForceUpdate(title, message, std::move(onUpdateNow));
}

// The caller's duration replaces the bar's default, and the message takes the place of one already
// showing instead of queueing behind it.
void GatePresenter::showErrorMessage(const QString& text, std::chrono::milliseconds duration) {
    m_messages.show(text, duration);
}

} // namespace morvane
