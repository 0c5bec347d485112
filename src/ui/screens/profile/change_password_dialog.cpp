/*
 * Checks the typed passwords, runs the change as a coroutine and reports the outcome. submit()
 * stops at the first failing check; otherwise it marks the dialog as saving and starts change(),
 * which ends the dialog on success or leaves it open with an error text. m_saving is the lock they
 * share: while it is true, submit() and cancel() return at once.
 */
#include "ui/screens/profile/change_password_dialog.h"

#include "core/error.h"
#include "services/auth_service.h"
#include "ui/message_bar.h"

#include <QPointer>

namespace morvane {

ChangePasswordDialogState::ChangePasswordDialogState(Services services, MessageBar& messages,
                                                     std::function<bool()> pageShown, QObject* parent)
    : OverlayState(parent), m_services(services), m_messages(messages), m_pageShown(std::move(pageShown)) {}

QString ChangePasswordDialogState::validate(const QString& currentPassword, const QString& newPassword,
                                            const QString& confirmPassword) {
    if (currentPassword.isEmpty())
        return QStringLiteral("Enter your current password.");
    // size() counts UTF-16 units: "abcde" (5) stops here, while "abcdef " (7) goes on and is
    // caught by the trim check.
    if (newPassword.size() < 6)
        return QStringLiteral("New password must be at least 6 characters.");
    // Sign-in trims what it is given: a password with outer spaces could never be used again.
    if (newPassword.trimmed() != newPassword)
        return QStringLiteral("New password cannot start or end with a space.");
    if (newPassword != confirmPassword)
        return QStringLiteral("Passwords do not match.");
    if (newPassword == currentPassword)
        return QStringLiteral("New password must be different.");
    return {};
}

void ChangePasswordDialogState::submit(const QString& currentPassword, const QString& newPassword,
                                       const QString& confirmPassword) {
    if (!isOpen() || m_saving)
        return;
    const QString problem = validate(currentPassword, newPassword, confirmPassword);
    if (!problem.isEmpty()) {
        setErrorText(problem);
        return;
    }
    // Must come before change(), which runs at once up to its first suspension: if the call fails
    // without suspending, setSaving(false) has already happened when change() returns.
    setSaving(true);
    setErrorText({});
    change(currentPassword, newPassword);
}

void ChangePasswordDialogState::cancel() {
    if (m_saving)
        return;
    finish(false);
}

// Takes copies because the references given to submit() may be gone when the coroutine resumes.
QCoro::Task<> ChangePasswordDialogState::change(QString currentPassword, QString newPassword) {
    QPointer<ChangePasswordDialogState> self(this);
    QString failure;
    try {
        co_await m_services.auth.changePassword(currentPassword, newPassword);
    } catch (...) {
        failure = withoutFirstExceptionPrefix(morvane::errorText(std::current_exception()));
    }
    // The order matters: isOpen() may only be asked of a state that still exists.
    if (!self || !isOpen())
        co_return;
    setSaving(false);
    if (!failure.isEmpty()) {
        setErrorText(failure);
        co_return;
    }
    if (m_pageShown())
        m_messages.show(QStringLiteral("Password changed successfully."));
    finish(true);
}

void ChangePasswordDialogState::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void ChangePasswordDialogState::setErrorText(const QString& text) {
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

} // namespace morvane
