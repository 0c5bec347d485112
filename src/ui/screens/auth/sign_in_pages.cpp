/*
 * Makes a state for each opening of a sign-in page and passes it to the navigator, either directly
 * through open() or through the makers registered in the constructor.
 */
#include "ui/screens/auth/sign_in_pages.h"

#include "ui/screens/auth/forgot_password_screen_state.h"
#include "ui/screens/auth/login_screen_state.h"
#include "ui/screens/auth/register_screen_state.h"

#include <QJSEngine>

namespace morvane {

SignInPages::SignInPages(UiServices services, Navigator& navigator, MessageBar& messages, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator), m_messages(messages) {
    // These serve openings that name only the page. Each call makes a new state, because a closed
    // one stays closed: nothing sets m_open back to true.
    m_navigator.setStateMaker(Navigator::Page::Login, [this] { return make<LoginScreenState>(); });
    m_navigator.setStateMaker(Navigator::Page::Register, [this] { return make<RegisterScreenState>(); });
    m_navigator.setStateMaker(Navigator::Page::ForgotPassword,
                              [this] { return make<ForgotPasswordScreenState>(); });
}

template<typename State> State* SignInPages::make() {
    // Held here until the page's item takes it over.
    auto* state = new State(*this, this);
    // Keeps the QML engine's garbage collector from deleting a state that C++ code still holds.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

template<typename State> State* SignInPages::open(Navigator::Page page) {
    auto* state = make<State>();
    m_navigator.open(page, state);
    return state;
}

LoginScreenState* SignInPages::openLogin() {
    return open<LoginScreenState>(Navigator::Page::Login);
}
RegisterScreenState* SignInPages::openRegister() {
    return open<RegisterScreenState>(Navigator::Page::Register);
}
ForgotPasswordScreenState* SignInPages::openForgotPassword() {
    return open<ForgotPasswordScreenState>(Navigator::Page::ForgotPassword);
}

} // namespace morvane
