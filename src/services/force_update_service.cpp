/*
 * Fetches the settings, compares them with the installed build and puts a blocking dialog on the
 * asking screen when a gate applies. check runs in one pass: fetch, log, make sure the screen is
 * still there, then choose maintenance or update. Two flags outlive a pass: m_updateBlocked is
 * worked out anew each time, while m_dialogShown stays set and keeps later passes from stacking a
 * second dialog.
 */
#include "services/force_update_service.h"

#include "core/error.h"
#include "core/logger.h"
#include "models/lenient_json.h"
#include "platform/url_launcher.h"
#include "services/app_settings_service.h"

#include <QPointer>

namespace morvane {

namespace {
QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

ForceUpdateService::ForceUpdateService(AppSettingsService& settings, Logger& logger, UrlLauncher& launcher,
                                       PackageInfo package)
    : m_settings(settings), m_logger(logger), m_launcher(launcher), m_package(std::move(package)) {}

QCoro::Task<std::optional<AppSettings>> ForceUpdateService::check(ForceUpdatePresenter* context,
                                                                  bool showErrorSnackBar) {
    // The screen may be destroyed while the fetch is awaited; the QPointer then turns null, so
    // stillShown has to be asked after the wait.
    const QPointer<ForceUpdatePresenter> screen(context);
    const auto stillShown = [&screen] { return screen && screen->isShown(); };
    // Cleared before the wait, so it reads false during the fetch and stays false when the fetch
    // fails or the screen has gone.
    m_updateBlocked = false;

    std::optional<AppSettings> settings;
    std::exception_ptr failure;
    try {
        settings = co_await m_settings.fetchSettings(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_logger.log(QStringLiteral("APP SETTINGS CHECK ERROR: ") + errorText(failure));
        if (stillShown() && showErrorSnackBar)
            screen->showErrorMessage(QStringLiteral("Failed to load app settings"), kErrorMessageDuration);
        co_return std::nullopt;
    }

    // A build number that does not parse counts as 1.
    const qint64 currentCode = lenient::parseDecimal(m_package.buildNumber).value_or(1);
    m_logger.log(QStringLiteral("FORCE UPDATE CHECK: current=") + QString::number(currentCode) +
                 QStringLiteral(" min=") + QString::number(settings->androidMinVersionCode) +
                 QStringLiteral(" enabled=") + boolText(settings->androidForceUpdateEnabled));
    if (!stillShown())
        co_return settings;

    if (settings->androidMaintenanceEnabled) {
        m_updateBlocked = true;
        showMaintenanceDialog(*screen, *settings);
    } else if (settings->androidForceUpdateEnabled && currentCode < settings->androidMinVersionCode) {
        // Strictly below the minimum: with a minimum of 42, build 41 is stopped and 42 passes.
        m_updateBlocked = true;
        showForceUpdateDialog(*screen, *settings);
    }
    co_return settings;
}

void ForceUpdateService::showMaintenanceDialog(ForceUpdatePresenter& screen, const AppSettings& settings) {
    if (m_dialogShown)
        return;
    m_dialogShown = true;
    const QString message =
        settings.androidMaintenanceMessage.isEmpty()
            ? QStringLiteral("Morvane VPN is currently under maintenance. Please try again later.")
            : settings.androidMaintenanceMessage;
    screen.showMaintenanceDialog(QStringLiteral("Maintenance Mode"), message);
}

void ForceUpdateService::showForceUpdateDialog(ForceUpdatePresenter& screen, const AppSettings& settings) {
    if (m_dialogShown)
        return;
    m_dialogShown = true;
    // Copied because the button may be pressed after check has ended and its settings are gone.
    const QString url = settings.androidUpdateUrl;
    // The service lives as long as the process, so the button may call back into it at any time.
    screen.showForceUpdateDialog(settings.androidUpdateTitle, settings.androidUpdateMessage, [this, url] {
        if (!url.isEmpty())
            m_launcher.open(QUrl(url));
    });
}

} // namespace morvane
