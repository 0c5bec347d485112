#pragma once

#include "models/auth_user.h"
#include "models/plan_status.h"
#include "platform/clock.h"
#include "ui/navigator.h"
#include "ui/plan_loader.h"
#include "ui/tab_state.h"
#include "ui/texts.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class ConfirmState;
class SheetState;
class Overlays;

class AccountDeletionFlow;
class ChangePasswordDialogState;
class MessageBar;

// The Profile tab: who is using the client, the plan, the three detail sheets, the way out
// (logout) and the way in (sign-in page), and the start of the account dialogs.
//
// The identity is read again on every refresh; the plan status is the last forced fetch that
// answered (kept while a new one runs, dropped when one fails). A refresh follows every sign-in
// change and every announced plan change. A sheet's rows are taken when it opens and stay as they
// are while it is open.
class ProfileScreenState : public QObject, public TabState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ProfileScreenState belongs to the window")
    // No identity, a guest, or an identity without an id.
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY viewChanged)
    // An identity with an id whose type is not "guest".
    Q_PROPERTY(bool isLoggedInUser READ isLoggedInUser NOTIFY viewChanged)
    // The identity's e-mail, else the guest placeholder address.
    Q_PROPERTY(QString emailText READ emailText NOTIFY viewChanged)
    // The plan code in upper case ("GUEST" without a plan status).
    Q_PROPERTY(QString planCodeText READ planCodeText NOTIFY viewChanged)
    // "Expiry: " and the formatted expiry date ("Not active" without a plan status).
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY viewChanged)
    Q_PROPERTY(QString subscriptionSubtitle READ subscriptionSubtitle NOTIFY viewChanged)
    // "Loading usage" without a plan status, else the month's data used.
    Q_PROPERTY(QString usageSubtitle READ usageSubtitle NOTIFY viewChanged)
    // The password dialog is open; a request for a deletion code runs; a logout runs.
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY busyChanged)
    Q_PROPERTY(bool deletingAccount READ deletingAccount NOTIFY busyChanged)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY busyChanged)

    // The open detail sheet, its title and rows ({label, value}, in order) and its footer.
    Q_PROPERTY(morvane::ProfileScreenState::Sheet sheet READ sheet NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY sheetChanged)
    Q_PROPERTY(QVariantList sheetRows READ sheetRows NOTIFY sheetChanged)
    Q_PROPERTY(morvane::ProfileScreenState::Footer sheetFooter READ sheetFooter NOTIFY sheetChanged)

    // The logout question is up.
    Q_PROPERTY(bool logoutConfirmOpen READ logoutConfirmOpen NOTIFY logoutConfirmOpenChanged)
    Q_PROPERTY(QString logoutTitle READ logoutTitle CONSTANT)
    Q_PROPERTY(QString logoutQuestion READ logoutQuestion CONSTANT)

    // The open "Change Password" dialog's state, or null.
    Q_PROPERTY(morvane::ChangePasswordDialogState* passwordDialog READ passwordDialog NOTIFY busyChanged)
    Q_PROPERTY(morvane::AccountDeletionFlow* deletion READ deletion CONSTANT)
    Q_MOC_INCLUDE("ui/screens/profile/change_password_dialog.h")
    Q_MOC_INCLUDE("ui/screens/profile/account_deletion.h")

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
        Clock& clock;
        const AppConfig& config;
        Logger& logger;
        PlanService& plans;
    };

    enum class Sheet { NoSheet, Account, Subscription, Usage };
    Q_ENUM(Sheet)
    // Below the account sheet's rows: nothing (a guest), the password and delete buttons (an
    // e-mail account), or the Google note and the delete button (a Google account).
    enum class Footer { NoFooter, EmailAccount, GoogleAccount };
    Q_ENUM(Footer)

    // The footer buttons close the sheet first and start their flow this much later, so a dialog
    // never opens over a sheet that is still going.
    static constexpr milliseconds kAfterSheetDelay = 220ms;

    ProfileScreenState(Services services, Navigator& navigator, MessageBar& messages, Overlays& overlays,
                       QObject* parent = nullptr);
    ~ProfileScreenState() override;

    // The dates are local dates of the system's zone unless a test sets another.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    bool isGuest() const { return m_view.guest; }
    bool isLoggedInUser() const { return !m_view.guest; }
    QString emailText() const { return m_view.email; }
    QString planCodeText() const { return m_view.planCode; }
    QString expiryText() const { return m_view.expiry; }
    QString subscriptionSubtitle() const { return m_view.subscriptionSubtitle; }
    QString usageSubtitle() const { return m_view.usageSubtitle; }
    bool changingPassword() const;
    bool deletingAccount() const;
    bool loggingOut() const { return m_loggingOut; }
    Sheet sheet() const { return m_sheet; }
    QString sheetTitle() const;
    QVariantList sheetRows() const { return m_sheetRows; }
    Footer sheetFooter() const { return m_sheetFooter; }
    bool logoutConfirmOpen() const { return !m_logoutConfirm.isNull(); }
    ChangePasswordDialogState* passwordDialog() const;
    // Opens the "Change Password" dialog (one at a time).
    Q_INVOKABLE void changePassword();
    AccountDeletionFlow* deletion() const { return m_deletion.get(); }
    // The status the page shows, if any.
    const std::optional<PlanStatus>& planStatus() const { return m_planLoader->status(); }
    // The tab has been shown: what answers from then on is shown.
    bool shown() const { return m_shown; }

    // Fetches the plan and follows the identity and the plan (the tab's first showing).
    void start();
    // Reads the identity again and starts a new forced plan fetch.
    Q_INVOKABLE void refresh();

    Q_INVOKABLE void openLogin();
    Q_INVOKABLE void openSettings();

    Q_INVOKABLE void showAccountInformation();
    Q_INVOKABLE void showSubscription();
    // Fetches the plan afresh (or joins the fetch on its way), then opens the sheet with it; a
    // second call while that runs does nothing.
    Q_INVOKABLE void showUsageStatistics();
    Q_INVOKABLE void closeSheet();
    // The account sheet's footer: the sheet closes, and the dialog follows a moment later.
    Q_INVOKABLE void changePasswordFromSheet();
    Q_INVOKABLE void deleteAccountFromSheet();

    // "Logout": asks first; `answer` true signs out to a guest session.
    Q_INVOKABLE void requestLogout();
    Q_INVOKABLE void answerLogout(bool yes);

    static QString logoutTitle() { return Texts::profileLogoutTitle(); }
    static QString logoutQuestion() { return Texts::profileLogoutQuestion(); }

signals:
    void viewChanged();
    void busyChanged();
    void sheetChanged();
    void logoutConfirmOpenChanged();
    // A logout attempt has ended and the identity may differ from what the screens last read,
    // even when no sign-in change was announced.
    void identityRechecked();

private:
    struct View {
        bool guest = true;
        QString email;
        QString planCode;
        QString expiry;
        QString subscriptionSubtitle;
        QString usageSubtitle;
        bool operator==(const View&) const = default;
    };

    void tabShown(bool first) override;
    View view() const;
    void updateView();
    void openSheet(Sheet sheet, QVariantList rows, Footer footer = Footer::NoFooter);
    void afterSheet(std::function<void()> action);
    QCoro::Task<> loadUsageAndShow();
    QCoro::Task<> logout();

    Services m_services;
    Navigator& m_navigator;
    MessageBar& m_messages;
    Overlays& m_overlays;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    bool m_started = false;
    bool m_shown = false;
    PlanLoader* m_planLoader;
    View m_view;
    bool m_usageLoading = false;
    bool m_loggingOut = false;
    QPointer<ConfirmState> m_logoutConfirm;
    QPointer<SheetState> m_sheetOverlay;
    Sheet m_sheet = Sheet::NoSheet;
    QVariantList m_sheetRows;
    Footer m_sheetFooter = Footer::NoFooter;
    std::unique_ptr<ClockTimer> m_afterSheet;
    // Sign-in pages opened from here and not yet closed.
    // The sign-in page opened from here, until it closes.
    QPointer<ChangePasswordDialogState> m_passwordDialog;
    std::unique_ptr<AccountDeletionFlow> m_deletion;
};

} // namespace morvane
