#pragma once

#include "services/force_update_service.h"

#include <functional>

namespace morvane {

class GateDialogs;
class MessageBar;

// The update check's view of one asking screen (the splash, or the root for the periodic check):
// its dialogs go to the window's gate dialogs, its error message to the window's message bar, and
// it counts as shown while that screen says so.
class GatePresenter final : public ForceUpdatePresenter {
    Q_OBJECT
public:
    GatePresenter(GateDialogs& dialogs, MessageBar& messages, std::function<bool()> isShown,
                  QObject* parent = nullptr);

    bool isShown() const override;
    void showMaintenanceDialog(const QString& title, const QString& message) override;
    void showForceUpdateDialog(const QString& title, const QString& message,
                               std::function<void()> onUpdateNow) override;
    void showErrorMessage(const QString& text, std::chrono::milliseconds duration) override;

private:
    GateDialogs& m_dialogs;
    MessageBar& m_messages;
    std::function<bool()> m_isShown;
};

} // namespace morvane
