/*
 * Stores references to the three shared objects, which must outlive this one.
 */
#include "ui/screens/auth/sign_in_pages.h"

namespace morvane {

SignInPages::SignInPages(AuthService& auth, Navigator& navigator, MessageBar& messages, QObject* parent)
    : QObject(parent), m_auth(auth), m_navigator(navigator), m_messages(messages) {}

} // namespace morvane
