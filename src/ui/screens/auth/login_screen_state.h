#pragma once

#include "ui/screens/auth/sign_in_page_state.h"

namespace morvane {

// The sign-in page: e-mail and password, the ways to the registration and password-reset pages,
// and Google. It closes with true after a sign-in, or after a registration started from it.
class LoginScreenState : public morvane::SignInPageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each opening of the sign-in page makes its own")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // The sign-in button's label while a call runs.
    Q_PROPERTY(QString busyText READ busyText CONSTANT)

public:
    explicit LoginScreenState(SignInPages& pages, QObject* parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    static QString busyText() { return Texts::loginBusy(); }

    // "Login", and Enter in the form.
    Q_INVOKABLE void login();
    // "Forgot Password?": the reset page, over this one (nothing waits for it).
    Q_INVOKABLE void openForgotPassword();
    // "Create new account": the registration page; a registration there closes this page too.
    Q_INVOKABLE void openRegister();

signals:
    void emailChanged();
    void passwordChanged();

private:
    QString m_email;
    QString m_password;
};

} // namespace morvane
