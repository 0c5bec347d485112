/*
 * Checks the registration form locally and hands it to the account service through the base
 * class's runCall, which keeps `loading` set meanwhile. The setters only store what was entered
 * and signal real changes; trimming waits for the submit, so the fields keep their text as typed.
 * A successful registration closes the page with true, the way to the login page closes it with
 * false.
 */
#include "ui/screens/auth/register_screen_state.h"

#include "services/auth_service.h"
#include "ui/screens/auth/sign_in_pages.h"

namespace morvane {

RegisterScreenState::RegisterScreenState(SignInPages& pages, QObject* parent)
    : SignInPageState(Navigator::Page::Register, pages, parent) {}

void RegisterScreenState::setFullName(const QString& fullName) {
    if (assign(m_fullName, fullName))
        emit fullNameChanged();
}

void RegisterScreenState::setEmail(const QString& email) {
    if (assign(m_email, email))
        emit emailChanged();
}

void RegisterScreenState::setPassword(const QString& password) {
    if (assign(m_password, password))
        emit passwordChanged();
}

void RegisterScreenState::registerUser() {
    if (loading() || !isOpen())
        return;
    const QString fullName = m_fullName.trimmed();
    const QString email = m_email.trimmed();
    // Trimmed before the length check: "abc12 " counts as five characters and is refused.
    const QString password = m_password.trimmed();
    QString problem;
    if (fullName.isEmpty() || email.isEmpty() || password.isEmpty())
        problem = QStringLiteral("All fields are required");
    else if (!email.contains(QLatin1Char('@')))
        problem = QStringLiteral("Please enter a valid email");
    else if (password.size() < 6)
        problem = QStringLiteral("Password must be at least 6 characters");
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    // The texts are captured by value, so edits made while the call runs do not reach it.
    runCall([this, email, fullName, password] { return auth().registerUser(email, fullName, password); },
            [this] {
                showMessage(QStringLiteral("Account created successfully"));
                close(true);
            });
}

void RegisterScreenState::goToLogin() {
    if (loading() || !isOpen())
        return;
    // Taken before close(), so that opening the login page no longer needs this state.
    Navigator& pages = navigator();
    close(false);
    pages.open(Navigator::Page::Login);
}

} // namespace morvane
