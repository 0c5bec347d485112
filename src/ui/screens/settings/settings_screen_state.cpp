/*
 * Stands between the Settings page and the services that hold the real values. The controller's
 * two switches and the launch-at-login state are copied into members, refreshed from their source
 * after each change, and announced by signals. The two preference switches have no copy and are
 * read from storage on every get. The plan arrives through m_planLoader and decides only whether
 * the auto-reconnect switch is shown. Failures the user should see leave through
 * messageRequested().
 */
#include "ui/screens/settings/settings_screen_state.h"

#include "core/app_config.h"
#include "core/error.h"
#include "core/logger.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "platform/url_launcher.h"
#include "services/plan_service.h"
#include "services/user_connect.h"
#include "services/vpn_controller.h"
#include "ui/format.h"
#include "ui/notice_setting.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace morvane {

// The copies of the controller's values are taken in the initialiser list, so the page starts with
// real values and onControllerChanged() has something to compare with.
SettingsScreenState::SettingsScreenState(Services services, Navigator& navigator, QObject* parent)
    : PageState(navigator, parent), m_services(services), m_planLoader(new PlanLoader(services.plans, this)),
      m_autoReconnectEnabled(services.controller.alwaysAutoReconnectEnabled()),
      m_logFolderAvailable(!services.logger.filePath().isEmpty()),
      m_blockInternetOnDrop(services.controller.blockInternetOnDrop()) {
    connect(&m_services.plans, &PlanService::planVersionChanged, this,
            &SettingsScreenState::onPlanVersionChanged);
    connect(&m_services.controller, &VpnController::changed, this, &SettingsScreenState::onControllerChanged);
    // Connected before load() is called below, so no answer can come before there is someone to
    // hear it.
    connect(m_planLoader, &PlanLoader::answered, this, &SettingsScreenState::onPlanAnswered);
    readLaunchAtLogin();
    // Nothing is known of the plan until it answers.
    m_planLoader->load();
}

QString SettingsScreenState::versionText() const {
    const PackageInfo& package = m_services.package;
    if (package.versionName.isEmpty())
        return QStringLiteral("Version");
    return QStringLiteral("Version ") + package.versionName + QLatin1Char('+') + package.buildNumber;
}

void SettingsScreenState::onPlanVersionChanged() {
    // A closed page has nobody to show the plan to, so it sends no request.
    if (isOpen())
        m_planLoader->load();
}

// The controller has one signal for all its changes, so each value is compared with its copy and
// announced only when it differs. The block switch must stay first, because the auto-reconnect
// check returns early.
void SettingsScreenState::onControllerChanged() {
    const bool blocking = m_services.controller.blockInternetOnDrop();
    if (blocking != m_blockInternetOnDrop) {
        m_blockInternetOnDrop = blocking;
        emit blockInternetOnDropChanged();
    }
    const bool enabled = m_services.controller.alwaysAutoReconnectEnabled();
    if (enabled == m_autoReconnectEnabled)
        return;
    m_autoReconnectEnabled = enabled;
    emit autoReconnectEnabledChanged();
}

void SettingsScreenState::onPlanAnswered() {
    // A failed request hides the switch and says nothing.
    const std::optional<PlanStatus>& plan = m_planLoader->status();
    // An empty status gives false before planCode is read.
    if (isOpen())
        setShowAutoReconnect(plan && isPaidPlan(plan->planCode));
}

void SettingsScreenState::setShowAutoReconnect(bool show) {
    if (show == m_showAutoReconnect)
        return;
    m_showAutoReconnect = show;
    emit showAutoReconnectChanged();
}

void SettingsScreenState::setAutoReconnectEnabled(bool enabled) {
    // If the controller has already emitted changed() during this call, the second pass below
    // finds the copies equal and emits nothing.
    m_services.controller.setAlwaysAutoReconnectEnabled(enabled);
    // The switch follows the controller, which may not have changed (the same value again).
    onControllerChanged();
}

void SettingsScreenState::openPlans() {
    navigator().open(Navigator::Page::Plans);
}
void SettingsScreenState::openPrivacy() {
    navigator().open(Navigator::Page::Privacy);
}
void SettingsScreenState::openSupport() {
    navigator().open(Navigator::Page::Support);
}
void SettingsScreenState::openAbout() {
    navigator().open(Navigator::Page::About);
}

void SettingsScreenState::rateApp() {
    m_services.urlLauncher.open(QUrl(m_services.config.storeUrl));
}

void SettingsScreenState::openLogFolder() {
    // The path is asked for again here, as m_logFolderAvailable keeps only what was true at
    // construction.
    const QString file = m_services.logger.filePath();
    if (file.isEmpty())
        return;
    // absolutePath() drops the file name: "/home/u/logs/app.log" opens "/home/u/logs".
    m_services.urlLauncher.openFolder(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

void SettingsScreenState::readLaunchAtLogin() {
    // A host without autostart reads as off.
    const bool enabled = m_services.autostart && m_services.autostart->isEnabled();
    if (enabled == m_launchAtLogin)
        return;
    m_launchAtLogin = enabled;
    emit launchAtLoginChanged();
}

void SettingsScreenState::setLaunchAtLogin(bool enabled) {
    if (!m_services.autostart)
        return;
    try {
        m_services.autostart->setEnabled(enabled);
        // Reached only when setEnabled() did not throw, so the log never claims a change that
        // failed.
        m_services.logger.log(QStringLiteral("SETTINGS: launch at login ") +
                              (enabled ? QStringLiteral("on") : QStringLiteral("off")));
    } catch (const Error& e) {
        m_services.logger.log(QStringLiteral("SETTINGS LAUNCH AT LOGIN ERROR: ") + e.message());
        emit messageRequested(e.message());
    }
    // The switch shows what the system holds now, whether or not the change went through.
    readLaunchAtLogin();
    // Emitted even when the value is unchanged. After a failed change readLaunchAtLogin() finds no
    // difference and stays silent, yet the switch the user has just moved must read the old value
    // again.
    emit launchAtLoginChanged();
}

void SettingsScreenState::chooseDiagnosticsFile() {
    // The suggested name is built at this moment, so it carries the time of the click.
    if (diagnosticsAvailable() && isOpen())
        emit diagnosticsFileRequested(suggestedDiagnosticsFile());
}

bool SettingsScreenState::connectOnStart() const {
    return m_services.preferences.getBool(UserConnect::kConnectOnStartKey).value_or(false);
}

void SettingsScreenState::setConnectOnStart(bool enabled) {
    // Compared with the effective value, default included: switching off a setting that was never
    // stored writes nothing.
    if (enabled == connectOnStart())
        return;
    m_services.preferences.setBool(UserConnect::kConnectOnStartKey, enabled);
    emit connectOnStartChanged();
}

bool SettingsScreenState::desktopNoticesEnabled() const {
    // A missing key means on, the opposite of connectOnStart(), so only switching off creates the
    // key at first.
    return m_services.preferences.getBool(kDesktopNoticesKey).value_or(true);
}

void SettingsScreenState::setDesktopNoticesEnabled(bool enabled) {
    if (enabled == desktopNoticesEnabled())
        return;
    m_services.preferences.setBool(kDesktopNoticesKey, enabled);
    emit desktopNoticesEnabledChanged();
}

// The busy flag lets one change run at a time; a second click during the wait is dropped, not
// queued. The returned task is not kept, because a QCoro task starts at once and runs on without
// its handle.
void SettingsScreenState::setBlockInternetOnDrop(bool enabled) {
    if (m_blockSwitchBusy)
        return;
    changeBlockSwitch(enabled);
}

QCoro::Task<> SettingsScreenState::changeBlockSwitch(bool enabled) {
    QPointer<SettingsScreenState> self(this);
    // Set before the await, so the guard in setBlockInternetOnDrop() already holds when control
    // returns to the event loop.
    m_blockSwitchBusy = true;
    emit blockInternetOnDropChanged();
    const QString failure = co_await m_services.controller.setBlockInternetOnDrop(enabled);
    // The page can be closed and this state destroyed during the wait, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    m_blockSwitchBusy = false;
    // The result is read back from the controller instead of trusting `enabled`, since the change
    // may have been refused.
    m_blockInternetOnDrop = m_services.controller.blockInternetOnDrop();
    // The busy flag shares this signal, so it is emitted even when the switch itself ended where
    // it began.
    emit blockInternetOnDropChanged();
    if (!failure.isEmpty())
        emit messageRequested(failure);
}

QUrl SettingsScreenState::suggestedDiagnosticsFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system names no documents folder or the named one
    // does not exist.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The time is local and goes down to the minute, so 09:05 ends the name in "-0905.txt", and
    // two requests within one minute suggest the same name.
    const QString name = QStringLiteral("morvane-vpn-diagnostics-") +
                         QDateTime::fromMSecsSinceEpoch(m_services.clock.nowMs()).toString(QStringLiteral("yyyyMMdd-HHmm")) +
                         QStringLiteral(".txt");
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

void SettingsScreenState::saveDiagnostics(const QUrl& file) {
    // The target must be a local file, as QSaveFile writes to a path; any other URL is ignored
    // without a message.
    if (!m_services.diagnosticsReport || !file.isLocalFile())
        return;
    const QString path = file.toLocalFile();
    QSaveFile out(path);
    const QByteArray text = m_services.diagnosticsReport().toUtf8();
    // The steps run in this order and stop at the first failure. Permissions are narrowed to the
    // owner before any text is written, and a short write counts as a failure. QSaveFile writes to
    // a temporary file that replaces the target only in commit(), so a failure before that leaves
    // an existing file as it was.
    const bool saved = out.open(QIODevice::WriteOnly) &&
                       out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       out.write(text) == text.size() && out.commit();
    if (!saved) {
        m_services.logger.log(QStringLiteral("DIAGNOSTICS ERROR: ") + out.errorString());
        emit messageRequested(QStringLiteral("Could not save the diagnostics: ") + out.errorString());
        return;
    }
    m_services.logger.log(QStringLiteral("DIAGNOSTICS: saved"));
    // The path is shown the way the system writes it, with backslashes on Windows.
    emit messageRequested(QStringLiteral("Diagnostics saved to ") + QDir::toNativeSeparators(path));
}

} // namespace morvane
