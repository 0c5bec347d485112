#pragma once

#include "ui/screens/auth/sign_in_page_state.h"

namespace morvane {

// The registration page: full name, e-mail and password. It closes with true after a
// registration, which signs the new account in.
class RegisterScreenState : public morvane::SignInPageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each opening of the registration page makes its own")
    Q_PROPERTY(QString fullName READ fullName WRITE setFullName NOTIFY fullNameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // The register button's label while a call runs.
    Q_PROPERTY(QString busyText READ busyText CONSTANT)

public:
    explicit RegisterScreenState(SignInPages& pages, QObject* parent = nullptr);

    QString fullName() const { return m_fullName; }
    void setFullName(const QString& fullName);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    static QString busyText() { return Texts::registerBusy(); }

    // "Register", and Enter in the form.
    Q_INVOKABLE void registerUser();
    // "Already have an account? Login": this page closes and a new sign-in page takes its place.
    Q_INVOKABLE void goToLogin();

signals:
    void fullNameChanged();
    void emailChanged();
    void passwordChanged();

private:
    QString m_fullName;
    QString m_email;
    QString m_password;
};

} // namespace morvane
