#pragma once

#include "models/app_settings.h"
#include "platform/system_info.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

namespace morvane {

class AppSettingsService;
class Logger;
class UrlLauncher;

// The screen that runs an update check: it puts up the blocking dialogs and the transient message.
// The window implements it; the service keeps every decision and text.
class ForceUpdatePresenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the asking screen is still shown.
    virtual bool isShown() const = 0;
    // Modal, not closed by a click outside, no buttons.
    virtual void showMaintenanceDialog(const QString& title, const QString& message) = 0;
    // Modal, not closed by a click outside, one "Update Now" button that calls onUpdateNow and
    // leaves the dialog open.
    virtual void showForceUpdateDialog(const QString& title, const QString& message,
                                       std::function<void()> onUpdateNow) = 0;
    // A transient message at the bottom of the screen.
    virtual void showErrorMessage(const QString& text, std::chrono::milliseconds duration) = 0;
};

// The maintenance and force-update gates, checked at start-up and every 15 minutes. One instance
// per process: at most one blocking dialog is shown per run.
class ForceUpdateService {
public:
    static constexpr std::chrono::milliseconds kErrorMessageDuration{4000};

    ForceUpdateService(AppSettingsService& settings, Logger& logger, UrlLauncher& launcher,
                       PackageInfo package);

    // Fetches the settings afresh and shows the dialog of the gate that applies (maintenance
    // first). Returns the settings, or absent when they could not be fetched; never fails. A
    // screen that has gone (or is no longer shown) by the time the answer comes gets nothing.
    QCoro::Task<std::optional<AppSettings>> check(ForceUpdatePresenter* context,
                                                  bool showErrorSnackBar = true);

    // True while a gate blocks the application (recomputed by every check).
    bool updateBlocked() const { return m_updateBlocked; }
    // A blocking dialog has been shown in this run; never reset.
    bool dialogShown() const { return m_dialogShown; }

private:
    void showMaintenanceDialog(ForceUpdatePresenter& screen, const AppSettings& settings);
    void showForceUpdateDialog(ForceUpdatePresenter& screen, const AppSettings& settings);

    AppSettingsService& m_settings;
    Logger& m_logger;
    UrlLauncher& m_launcher;
    PackageInfo m_package;
    bool m_updateBlocked = false;
    bool m_dialogShown = false;
};

} // namespace morvane
