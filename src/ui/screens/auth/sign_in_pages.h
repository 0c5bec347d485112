#pragma once

#include "ui/navigator.h"
#include "ui/ui_services.h"

#include <QObject>

namespace morvane {

class ForgotPasswordScreenState;
class LoginScreenState;
class MessageBar;
class RegisterScreenState;

// Opens the sign-in, registration and password-reset pages, each opening with a fresh state that
// its page item owns. Whoever opens the sign-in page through the navigator gets the same.
class SignInPages : public QObject {
    Q_OBJECT

public:
    SignInPages(UiServices services, Navigator& navigator, MessageBar& messages, QObject* parent = nullptr);

    LoginScreenState* openLogin();
    RegisterScreenState* openRegister();
    ForgotPasswordScreenState* openForgotPassword();

    AuthService& auth() const { return m_services.auth; }
    Navigator& navigator() const { return m_navigator; }
    MessageBar& messages() const { return m_messages; }

private:
    template<typename State> State* make();
    template<typename State> State* open(Navigator::Page page);

    UiServices m_services;
    Navigator& m_navigator;
    MessageBar& m_messages;
};

} // namespace morvane
