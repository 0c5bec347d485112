/*
 * Holds the sign-in form and starts its call, and opens the registration and reset pages over
 * itself. Its actions do nothing while a call runs or once the page has closed.
 */
#include "ui/screens/auth/login_screen_state.h"

#include "services/auth_service.h"

namespace morvane {

LoginScreenState::LoginScreenState(SignInPages& pages, QObject* parent)
    : SignInPageState(Navigator::Page::Login, pages, parent) {}

void LoginScreenState::setEmail(const QString& email) {
    if (assign(m_email, email))
        emit emailChanged();
}

void LoginScreenState::setPassword(const QString& password) {
    if (assign(m_password, password))
        emit passwordChanged();
}

void LoginScreenState::login() {
    if (loading() || !isOpen())
        return;
    const QString email = m_email.trimmed();
    // The password is trimmed as well: " abc " is sent as "abc", and one made of spaces counts as
    // missing.
    const QString password = m_password.trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        showMessage(QStringLiteral("Email and password are required"));
        return;
    }
    runCall([this, email, password] { return auth().login(email, password); }, [this] { close(true); });
}

void LoginScreenState::openForgotPassword() {
    if (loading() || !isOpen())
        return;
    navigator().open(Navigator::Page::ForgotPassword);
}

void LoginScreenState::openRegister() {
    if (loading() || !isOpen())
        return;
    PageState* registration = navigator().open(Navigator::Page::Register);
    // A registration closed by its own close() is off the stack before finished arrives, so this
    // page is on top again and leaves at once. Going back from it reports false and keeps this
    // page open.
    connect(registration, &SignInPageState::finished, this, [this](bool registered) {
        if (registered)
            close(true);
    });
}

} // namespace morvane
