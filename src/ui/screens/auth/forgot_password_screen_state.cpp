/*
 * Takes a user through requesting a code, verifying it and setting a new password. Two flags hold
 * the progress, the stage is worked out from them, and submit() picks the action that fits. Each
 * action checks its fields first, then passes its service call to runCall(), whose success
 * callback moves the flags on or closes the page.
 */
#include "ui/screens/auth/forgot_password_screen_state.h"

#include "services/auth_service.h"

namespace morvane {

ForgotPasswordScreenState::ForgotPasswordScreenState(SignInPages& pages, QObject* parent)
    : SignInPageState(Navigator::Page::ForgotPassword, pages, parent) {}

// The verified flag is tested first because both flags are set by then: (true, true) gives
// NewPassword, (true, false) gives Verify and (false, false) gives Request.
ForgotPasswordScreenState::Stage ForgotPasswordScreenState::stage() const {
    if (m_codeVerified)
        return Stage::NewPassword;
    return m_codeSent ? Stage::Verify : Stage::Request;
}

void ForgotPasswordScreenState::setEmail(const QString& email) {
    if (assign(m_email, email))
        emit emailChanged();
}

void ForgotPasswordScreenState::setCode(const QString& code) {
    if (assign(m_code, code))
        emit codeChanged();
}

void ForgotPasswordScreenState::setNewPassword(const QString& password) {
    if (assign(m_newPassword, password))
        emit newPasswordChanged();
}

void ForgotPasswordScreenState::setConfirmPassword(const QString& password) {
    if (assign(m_confirmPassword, password))
        emit confirmPasswordChanged();
}

void ForgotPasswordScreenState::setStage(bool codeSent, bool codeVerified) {
    if (codeSent == m_codeSent && codeVerified == m_codeVerified)
        return;
    // Both flags are stored before the one signal goes out, so that stage and emailEditable agree
    // when a listener reads them.
    m_codeSent = codeSent;
    m_codeVerified = codeVerified;
    emit stageChanged();
}

void ForgotPasswordScreenState::clearPasswords() {
    setNewPassword({});
    setConfirmPassword({});
}

void ForgotPasswordScreenState::submit() {
    switch (stage()) {
    case Stage::Request:
        requestReset();
        break;
    case Stage::Verify:
        verifyCode();
        break;
    case Stage::NewPassword:
        resetPassword();
        break;
    }
}

void ForgotPasswordScreenState::requestReset() {
    if (loading() || !isOpen())
        return;
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        showMessage(QStringLiteral("Email is required"));
        return;
    }
    runCall([this, email] { return auth().requestPasswordReset(email); },
            [this] {
                // Also reached by a resend, where the flags are already (true, false) and no
                // stageChanged goes out; the old code and passwords are still emptied.
                setStage(true, false);
                setCode({});
                clearPasswords();
                showMessage(QStringLiteral("If this email exists, a reset code has been sent."));
            });
}

void ForgotPasswordScreenState::verifyCode() {
    if (loading() || !isOpen())
        return;
    const QString email = m_email.trimmed();
    // Spaces pasted around the code do not count: 6 digits with a space at each end are 8
    // characters, trimmed to 6, and pass.
    const QString code = m_code.trimmed();
    if (email.isEmpty() || code.isEmpty()) {
        showMessage(QStringLiteral("Email and reset code are required"));
        return;
    }
    // Only the length is checked: the backend judges the characters.
    if (code.size() != kCodeLength) {
        showMessage(QStringLiteral("Enter the 6-digit reset code"));
        return;
    }
    runCall([this, email, code] { return auth().verifyPasswordResetOtp(email, code); },
            [this] {
                setStage(true, true);
                clearPasswords();
                showMessage(QStringLiteral("Code verified. Enter a new password."));
            });
}

void ForgotPasswordScreenState::resetPassword() {
    if (loading() || !isOpen())
        return;
    const QString email = m_email.trimmed();
    const QString code = m_code.trimmed();
    // Left untrimmed so that the check for a space at either end has something to find.
    const QString password = m_newPassword;
    QString problem;
    // Checked again because setCode() and setEmail() accept text at any stage; a code cut to 5
    // characters after verification ends here. The first problem found is the one shown.
    if (email.isEmpty() || code.size() != kCodeLength || !m_codeVerified)
        problem = QStringLiteral("Please verify the reset code first");
    else if (password.isEmpty() || m_confirmPassword.isEmpty())
        problem = QStringLiteral("New password and confirmation are required");
    else if (password.size() < kMinimumPasswordLength)
        problem = QStringLiteral("Password must be at least 6 characters");
    // Sign-in trims the password it sends, so a password with a space at either end could never
    // be used to sign in.
    else if (password != password.trimmed())
        problem = QStringLiteral("Password cannot start or end with a space");
    else if (password != m_confirmPassword)
        problem = QStringLiteral("Passwords do not match");
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    runCall([this, email, code, password] { return auth().resetPassword(email, code, password); },
            [this] {
                // Queued before close(), which can end in this page's deletion. close() is called
                // without a result, so finished carries false.
                showMessage(QStringLiteral("Password reset successfully. Please login again."));
                close();
            });
}

} // namespace morvane
