#pragma once

#include "ui/screens/auth/sign_in_page_state.h"

namespace morvane {

// The password-reset page, in three stages: request a code for the e-mail address, verify the
// code, then set the new password, after which the page closes. Failures and refused input never
// change the stage; reopening the page starts over.
class ForgotPasswordScreenState : public morvane::SignInPageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each opening of the password-reset page makes its own")
    Q_PROPERTY(morvane::ForgotPasswordScreenState::Stage stage READ stage NOTIFY stageChanged)
    // The e-mail address can be changed until the code has been verified.
    Q_PROPERTY(bool emailEditable READ emailEditable NOTIFY stageChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(
        QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)

public:
    // What shows below the e-mail field: "Send Code", the code panel, the new-password panel.
    enum class Stage { Request, Verify, NewPassword };
    Q_ENUM(Stage)

    static constexpr int kCodeLength = 6;
    static constexpr int kMinimumPasswordLength = 6;

    explicit ForgotPasswordScreenState(SignInPages& pages, QObject* parent = nullptr);

    Stage stage() const;
    bool codeSent() const { return m_codeSent; }
    bool codeVerified() const { return m_codeVerified; }
    bool emailEditable() const { return !m_codeVerified; }
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& password);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& password);

    // "Send Code" and "Resend Code".
    Q_INVOKABLE void requestReset();
    // "Verify Code".
    Q_INVOKABLE void verifyCode();
    // "Reset Password". The new password is sent as typed.
    Q_INVOKABLE void resetPassword();
    // Enter in the form: the action of the stage shown.
    Q_INVOKABLE void submit();

signals:
    void stageChanged();
    void emailChanged();
    void codeChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();

private:
    void setStage(bool codeSent, bool codeVerified);
    void clearPasswords();

    bool m_codeSent = false;
    bool m_codeVerified = false;
    QString m_email;
    QString m_code;
    QString m_newPassword;
    QString m_confirmPassword;
};

} // namespace morvane
