#include "ui/screens/profile/account_deletion.h"

#include "core/error.h"
#include "services/auth_service.h"
#include "ui/dialogs/confirm_state.h"
#include "ui/message_bar.h"
#include "ui/overlays.h"
#include "ui/screens/profile/delete_code_state.h"

#include <QPointer>

namespace morvane {

AccountDeletionFlow::AccountDeletionFlow(Services services, MessageBar& messages, Overlays& overlays,
                                         std::function<bool()> pageShown, QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_pageShown(std::move(pageShown)),
      m_overlays(overlays) {}

void AccountDeletionFlow::start() {
    if (m_requestingCode || m_codeDialogOpen || m_confirm)
        return;
    m_confirm = m_overlays.open(Overlays::Kind::Confirm,
                                new ConfirmState(QStringLiteral("deleteAccountDialog"), confirmTitle(),
                                                 confirmQuestion(), Texts::profileDeleteSendCodeButton()));
    connect(m_confirm, &OverlayState::finished, this, [this](bool yes) {
        m_confirm = nullptr;
        emit confirmOpenChanged();
        if (yes && !m_requestingCode)
            requestCode();
    });
    emit confirmOpenChanged();
}

void AccountDeletionFlow::answer(bool yes) {
    if (m_confirm)
        m_confirm->answer(yes);
}

QCoro::Task<> AccountDeletionFlow::requestCode() {
    QPointer<AccountDeletionFlow> self(this);
    setRequestingCode(true);
    QString failure;
    // Success is kept apart from the failure text, so an error whose text is empty still counts as
    // a failure.
    bool sent = false;
    try {
        co_await m_services.auth.requestAccountDeleteOtp();
        sent = true;
    } catch (...) {
        failure = withoutFirstExceptionPrefix(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Lowered before the page check: if it stayed up, start() would refuse from then on.
    setRequestingCode(false);
    if (!m_pageShown())
        co_return;
    if (!sent) {
        m_messages.enqueue(failure);
        co_return;
    }
    m_messages.enqueue(QStringLiteral("Deletion code sent to your email."));
    setDeleting(false);
    setCodeDialogOpen(true);
}

void AccountDeletionFlow::submitCode(const QString& code) {
    if (!m_codeDialogOpen || m_deleting)
        return;
    const QString trimmed = code.trimmed();
    // Only the length is checked here, after trimming: " 123456 " goes on as 123456, while 12345
    // is refused and the dialog stays open.
    if (trimmed.size() != kCodeLength) {
        if (m_pageShown())
            m_messages.show(QStringLiteral("Enter the 6-digit code."));
        return;
    }
    setDeleting(true);
    deleteAccount(trimmed);
}

void AccountDeletionFlow::cancelCode() {
    if (m_deleting)
        return;
    setCodeDialogOpen(false);
}

// The code is taken by value because the coroutine can outlive submitCode(), whose local string it
// is given.
QCoro::Task<> AccountDeletionFlow::deleteAccount(QString code) {
    QPointer<AccountDeletionFlow> self(this);
    // Only the deletion's own outcome counts: the identity may change meanwhile for other reasons
    // (a device sync that ends an expired session, say).
    enum class Outcome { Deleted, DeletedWithoutGuest, Failed } outcome = Outcome::Deleted;
    QString failure;
    try {
        co_await m_services.auth.deleteAccountWithOtp(code);
    } catch (const GuestSignInError& e) {
        outcome = Outcome::DeletedWithoutGuest;
        failure = withoutFirstExceptionPrefix(e.message());
    } catch (...) {
        outcome = Outcome::Failed;
        failure = withoutFirstExceptionPrefix(errorText(std::current_exception()));
    }
    if (!self || !m_codeDialogOpen)
        co_return;
    // Needed before a failure is shown: the dialog stays open then, and submitCode() and
    // cancelCode() both refuse while this flag is up.
    setDeleting(false);
    switch (outcome) {
    case Outcome::Deleted:
        finishDeleted(QStringLiteral("Account deleted. Guest mode enabled."));
        break;
    case Outcome::DeletedWithoutGuest:
        // Nothing to try again: the account has gone, only the guest session is missing.
        finishDeleted(QStringLiteral("Account deleted, but guest sign-in failed: ") + failure);
        break;
    case Outcome::Failed:
        if (m_pageShown())
            m_messages.show(failure);
        break;
    }
}

// Shared by both outcomes in which the account has gone. The dialog closes even without a page to
// report on; the signal and the message are then left out.
void AccountDeletionFlow::finishDeleted(const QString& message) {
    setCodeDialogOpen(false);
    if (!m_pageShown())
        return;
    emit accountDeleted();
    m_messages.show(message);
}

void AccountDeletionFlow::setRequestingCode(bool requesting) {
    if (requesting == m_requestingCode)
        return;
    m_requestingCode = requesting;
    emit requestingCodeChanged();
}

void AccountDeletionFlow::setCodeDialogOpen(bool open) {
    if (open == m_codeDialogOpen)
        return;
    m_codeDialogOpen = open;
    if (open) {
        m_codeDialog = m_overlays.open(Overlays::Kind::DeleteCode, new DeleteCodeState(*this));
    } else if (m_codeDialog) {
        m_codeDialog->finish(true);
        m_codeDialog = nullptr;
    }
    emit codeDialogOpenChanged();
}

void AccountDeletionFlow::setDeleting(bool deleting) {
    if (deleting == m_deleting)
        return;
    m_deleting = deleting;
    emit deletingChanged();
}

} // namespace morvane
