/*
 * Builds what the profile tab shows from the current identity and the loader's plan status, and
 * runs the actions started there. The page texts form one View snapshot: refresh() rebuilds it at
 * once and starts a plan load, whose answer rebuilds it again through updateView(). The detail
 * sheets all pass through openSheet(), which keeps the sheet fields and the overlay in step. Usage
 * loading and logout are coroutines that can outlive this object, so they check a QPointer before
 * touching members again. start() makes the service connections once, and m_shown, set there,
 * gates late results.
 */
#include "ui/screens/profile/profile_screen_state.h"

#include "core/app_config.h"
#include "core/error.h"
#include "core/logger.h"
#include "models/app_notification.h"
#include "services/auth_service.h"
#include "services/plan_service.h"
#include "ui/dialogs/confirm_state.h"
#include "ui/format.h"
#include "ui/message_bar.h"
#include "ui/overlays.h"
#include "ui/page_state.h"
#include "ui/screens/profile/account_deletion.h"
#include "ui/screens/profile/change_password_dialog.h"
#include "ui/screens/profile/sheet_state.h"
#include "ui/texts.h"

#include <QPointer>
#include <QVariantMap>

namespace morvane {

namespace {

// An absent text counts as blank, just like one made of spaces only.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

QVariantMap row(const QString& label, const QString& value) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

QString minutes(qint64 count) {
    return QString::number(count) + QStringLiteral(" min");
}

} // namespace

ProfileScreenState::ProfileScreenState(Services services, Navigator& navigator, MessageBar& messages,
                                       Overlays& overlays, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator), m_messages(messages),
      m_overlays(overlays), m_planLoader(new PlanLoader(services.plans, this)),
      m_deletion(std::make_unique<AccountDeletionFlow>(AccountDeletionFlow::Services{services.auth}, messages,
                                                       overlays, [this] { return m_shown; })) {
    // Assigned directly, so no viewChanged is emitted during construction. view() reads the plan
    // through m_planLoader, which the initializer list has already created.
    m_view = view();
    // Goes to updateView() and not to refresh(), which would start another load for each answer.
    connect(m_planLoader, &PlanLoader::answered, this, &ProfileScreenState::updateView);
    connect(m_deletion.get(), &AccountDeletionFlow::requestingCodeChanged, this,
            &ProfileScreenState::busyChanged);
    connect(m_deletion.get(), &AccountDeletionFlow::accountDeleted, this, &ProfileScreenState::refresh);
}

void ProfileScreenState::tabShown(bool first) {
    if (first)
        start();
}

// Defined here because the header only forward-declares AccountDeletionFlow, and destroying the
// unique_ptr needs the complete type.
ProfileScreenState::~ProfileScreenState() = default;

// ---- The page ----

ProfileScreenState::View ProfileScreenState::view() const {
    const std::optional<AuthUser>& user = m_services.auth.currentUser();
    View v;
    // An identity that exists but is not registered is a guest too, so later code may not take a
    // non-null user for a signed-in one.
    v.guest = !user || !user->isRegistered();
    v.email = user && user->email && !user->email->isEmpty() ? *user->email : m_services.config.guestEmail;
    const std::optional<PlanStatus>& plan = planStatus();
    // The fallback depends on the plan alone: a registered user also reads "GUEST" and "Current
    // plan: GUEST" until a plan status is there. With plan code "pro" the texts are "PRO" and
    // "Current plan: PRO".
    v.planCode = (plan ? plan->planCode : QStringLiteral("guest")).toUpper();
    v.expiry = QStringLiteral("Expiry: ") +
               (plan ? format::profileDate(plan->expiryDate, m_zone) : QStringLiteral("Not active"));
    v.subscriptionSubtitle = QStringLiteral("Current plan: ") + v.planCode;
    v.usageSubtitle =
        plan ? QStringLiteral("Data used: %1 MB").arg(plan->dataUsedMb) : QStringLiteral("Loading usage");
    return v;
}

// One signal serves all the page properties, so the whole snapshot is compared. A new page text
// has to be a field of View, or a change in it alone would go unannounced.
void ProfileScreenState::updateView() {
    const View v = view();
    if (v == m_view)
        return;
    m_view = v;
    emit viewChanged();
}

bool ProfileScreenState::changingPassword() const {
    return !m_passwordDialog.isNull();
}

bool ProfileScreenState::deletingAccount() const {
    return m_deletion->requestingCode();
}

void ProfileScreenState::start() {
    // A second run would connect the same signals again, and each announcement would then refresh
    // twice.
    if (m_started)
        return;
    m_started = true;
    m_shown = true;
    connect(&m_services.auth, &AuthService::authVersionChanged, this, &ProfileScreenState::refresh);
    connect(&m_services.plans, &PlanService::planVersionChanged, this, &ProfileScreenState::refresh);
    refresh();
}

void ProfileScreenState::refresh() {
    // The identity now; the plan when it answers.
    updateView();
    m_planLoader->load();
}

// open() can return null; then there is no page to wait for and no refresh is connected.
void ProfileScreenState::openLogin() {
    // Read again once the sign-in page has closed, whatever its result.
    if (PageState* page = m_navigator.open(Navigator::Page::Login))
        connect(page, &PageState::finished, this, &ProfileScreenState::refresh);
}

void ProfileScreenState::openSettings() {
    m_navigator.open(Navigator::Page::Settings);
}

// ---- Sheets ----

QString ProfileScreenState::sheetTitle() const {
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // Sheet value without a title. NoSheet yields an empty title.
    switch (m_sheet) {
    case Sheet::Account:
        return Texts::profileAccountTitle();
    case Sheet::Subscription:
        return Texts::profileSubscriptionTitle();
    case Sheet::Usage:
        return Texts::profileUsageTitle();
    case Sheet::NoSheet:
        break;
    }
    return {};
}

// The single place where a sheet opens, changes or closes; closing is a call with NoSheet and no
// rows. The three fields are set before sheetChanged, so a reader woken by the signal never sees
// the title of one sheet with the rows of another.
void ProfileScreenState::openSheet(Sheet sheet, QVariantList rows, Footer footer) {
    m_sheet = sheet;
    m_sheetRows = std::move(rows);
    m_sheetFooter = footer;
    emit sheetChanged();
    // An overlay that is already up is reused: going from Account to Usage only swaps the
    // contents. A new one is made only when none exists.
    if (m_sheet != Sheet::NoSheet && !m_sheetOverlay) {
        m_sheetOverlay = m_overlays.open(Overlays::Kind::DetailsSheet, new SheetState(*this));
    } else if (m_sheet == Sheet::NoSheet && m_sheetOverlay) {
        m_sheetOverlay->finish(true);
        m_sheetOverlay = nullptr;
    }
}

void ProfileScreenState::closeSheet() {
    if (m_sheet == Sheet::NoSheet)
        return;
    openSheet(Sheet::NoSheet, {});
}

void ProfileScreenState::showAccountInformation() {
    // m_view.guest and m_view.email are read below, so the snapshot has to match currentUser()
    // first.
    updateView(); // the identity as it is now
    const std::optional<AuthUser>& user = m_services.auth.currentUser();
    const bool google = user && !m_view.guest && user->isGoogleAccount();
    // isBlank() gets nullopt when there is no user, so user->fullName is dereferenced only when
    // both the user and the name exist.
    QVariantList rows{
        row(Texts::profileRowEmail(), m_view.email),
        row(Texts::profileRowFullName(), isBlank(user ? user->fullName : std::nullopt)
                                             ? QStringLiteral("Not set")
                                             : user->fullName->trimmed()),
        row(Texts::profileRowAccountType(), (user ? user->type : QStringLiteral("guest")).toUpper()),
        row(Texts::profileRowSignInMethod(),
            google ? QStringLiteral("Google") : QStringLiteral("Email & Password")),
        row(Texts::profileRowUserId(),
            user && user->id ? QString::number(*user->id) : QStringLiteral("Guest account")),
    };
    // The guest test comes first, so a guest gets no password or delete buttons.
    const Footer footer = m_view.guest ? Footer::NoFooter
                          : google     ? Footer::GoogleAccount
                                       : Footer::EmailAccount;
    openSheet(Sheet::Account, rows, footer);
}

void ProfileScreenState::showSubscription() {
    // Points into the loader's own status and is null without a plan, in which case the rows read
    // "Guest", "Not active", "No expiry", "0/1" and "Allowed". With 1 of 3 devices used, the
    // device row is "1/3".
    const PlanStatus* s = planStatus() ? &*planStatus() : nullptr;
    const QVariantList rows{
        row(Texts::profileRowCurrentPlan(), s ? s->planName : QStringLiteral("Guest")),
        row(Texts::profileRowPlanCode(), m_view.planCode),
        row(Texts::profileRowExpiryDate(),
            s ? format::profileDate(s->expiryDate, m_zone) : QStringLiteral("Not active")),
        row(Texts::profileRowDaysRemaining(),
            s ? format::daysRemaining(s->expiryDate, m_services.clock.now(), m_zone)
              : QStringLiteral("No expiry")),
        row(Texts::profileRowDeviceUsage(),
            s ? QStringLiteral("%1/%2").arg(s->devicesUsed).arg(s->deviceLimit) : QStringLiteral("0/1")),
        row(Texts::profileRowConnectionStatus(),
            !s || s->canConnect ? QStringLiteral("Allowed") : QStringLiteral("Blocked")),
    };
    openSheet(Sheet::Subscription, rows);
}

void ProfileScreenState::showUsageStatistics() {
    if (m_usageLoading)
        return;
    loadUsageAndShow();
}

QCoro::Task<> ProfileScreenState::loadUsageAndShow() {
    QPointer<ProfileScreenState> self(this);
    // Taken before the wait because the catch block runs ahead of the self check and must not
    // reach m_services through an object that may be gone.
    Logger& logger = m_services.logger;
    m_usageLoading = true;
    // Stays empty when the fetch fails; the sheet then opens with whatever planStatus() holds.
    std::optional<PlanStatus> fresh;
    try {
        fresh = co_await m_services.plans.getPlanStatus(true);
    } catch (...) {
        logger.log(QStringLiteral("PROFILE USAGE: fresh plan status failed ") +
                   errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Cleared before the m_shown check, so that an early return there cannot block later requests.
    m_usageLoading = false;
    if (!m_shown)
        co_return;
    if (fresh)
        m_planLoader->adopt(std::move(*fresh));

    // Read only after adopt(), so that the rows come from the fresh status. No suspension follows,
    // so the pointer is not held across a wait.
    const PlanStatus* s = planStatus() ? &*planStatus() : nullptr;
    QVariantList rows{
        row(Texts::profileRowMonthlyDataUsed(), format::profileMegabytes(s ? s->dataUsedMb : 0)),
        row(Texts::profileRowMonthlyDataLimit(), format::profileMegabytes(s ? s->dataLimitMb : std::nullopt)),
        row(Texts::profileRowMonthlyRemaining(),
            format::profileMegabytes(s ? s->monthlyRemainingMb : std::nullopt)),
    };
    if (s && s->rewardEnabled) {
        // The session's own limit wins over the reward amount: with no session limit and
        // rewardDataMb 500, the row shows 500. A rewardMinutes of 0 reads "Unlimited", 30 reads
        // "30 min".
        rows << row(Texts::profileRowSessionDataLimit(),
                    format::profileMegabytes(s->sessionDataLimitMb.value_or(s->rewardDataMb)))
             << row(Texts::profileRowSessionUsed(),
                    format::profileMegabytes(s->sessionDataUsedMb.value_or(0)))
             << row(Texts::profileRowSessionRemaining(), format::profileMegabytes(s->sessionDataRemainingMb))
             << row(Texts::profileRowSessionTimeLimit(),
                    s->rewardMinutes < 1 ? QStringLiteral("Unlimited") : minutes(s->rewardMinutes));
    }
    // Absent and zero differ here: no value reads "Unlimited", while a value of 0 reads "0 min".
    rows << row(Texts::profileRowSessionTimeRemaining(), s && s->sessionRemainingMinutes
                                                             ? minutes(*s->sessionRemainingMinutes)
                                                             : QStringLiteral("Unlimited"))
         << row(Texts::profileRowRewardAdsLeft(), QString::number(s ? s->rewardRemainingToday : 0));
    openSheet(Sheet::Usage, rows);
}

void ProfileScreenState::afterSheet(std::function<void()> action) {
    closeSheet();
    // m_shown is tested when the timer fires, not when it is set. The member keeps the timer
    // handle after this method returns, and a later call replaces it.
    m_afterSheet = m_services.clock.singleShot(kAfterSheetDelay, [this, action = std::move(action)] {
        if (m_shown)
            action();
    });
}

void ProfileScreenState::changePasswordFromSheet() {
    afterSheet([this] { changePassword(); });
}

ChangePasswordDialogState* ProfileScreenState::passwordDialog() const {
    return m_passwordDialog.data();
}

void ProfileScreenState::changePassword() {
    // The pointer is the lock: it is set while a dialog is open and cleared by the finished
    // handler below.
    if (m_passwordDialog)
        return;
    m_passwordDialog =
        m_overlays.open(Overlays::Kind::ChangePassword,
                        new ChangePasswordDialogState(ChangePasswordDialogState::Services{m_services.auth},
                                                      m_messages, [this] { return m_shown; }));
    connect(m_passwordDialog, &OverlayState::finished, this, [this] {
        // Cleared before the signal, because changingPassword() and passwordDialog() are read from
        // this pointer when busyChanged arrives.
        m_passwordDialog = nullptr;
        emit busyChanged();
    });
    emit busyChanged();
}

void ProfileScreenState::deleteAccountFromSheet() {
    afterSheet([this] { m_deletion->start(); });
}

// ---- Logout ----

void ProfileScreenState::requestLogout() {
    // Covers both stages, the question on screen and the logout that follows a yes.
    if (m_loggingOut || m_logoutConfirm)
        return;
    m_logoutConfirm = m_overlays.open(Overlays::Kind::Confirm,
                                      new ConfirmState(QStringLiteral("logoutDialog"), logoutTitle(),
                                                       logoutQuestion(), Texts::profileLogoutButton()));
    connect(m_logoutConfirm, &OverlayState::finished, this, [this](bool yes) {
        // Reset before logout() starts, so logoutConfirmOpen is already false while the logout
        // runs.
        m_logoutConfirm = nullptr;
        emit logoutConfirmOpenChanged();
        if (yes && !m_loggingOut)
            logout();
    });
    emit logoutConfirmOpenChanged();
}

// Only passes the answer to the open question; the logout itself starts from the finished handler.
// With no question up, the call does nothing.
void ProfileScreenState::answerLogout(bool yes) {
    if (m_logoutConfirm)
        m_logoutConfirm->answer(yes);
}

QCoro::Task<> ProfileScreenState::logout() {
    QPointer<ProfileScreenState> self(this);
    m_loggingOut = true;
    emit busyChanged();
    // The text for success, replaced in the catch blocks. It is a local of the coroutine, so they
    // can set it without touching the object.
    QString message = QStringLiteral("Logged out. Guest mode enabled.");
    try {
        co_await m_services.auth.logoutToGuest();
    } catch (const GuestSignInError& e) {
        message = AuthService::loggedOutWithoutGuestText(withoutFirstExceptionPrefix(e.message()));
    } catch (...) {
        message = withoutFirstExceptionPrefix(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reset after failures as well, since both catch blocks fall through to here; otherwise
    // requestLogout() would stay blocked.
    m_loggingOut = false;
    emit busyChanged();
    // A logout that fails half-way may have dropped the identity without announcing it: read it
    // again whatever happened, here and on the screens that follow it.
    emit identityRechecked();
    if (!m_shown)
        co_return;
    refresh();
    m_messages.show(message);
}

} // namespace morvane
