#pragma once

#include <QObject>

namespace morvane {

class AuthService;
class MessageBar;
class Navigator;

// What the sign-in, registration and password-reset pages stand on: the account service, the
// navigator (through which they open each other) and the window's message bar.
class SignInPages : public QObject {
    Q_OBJECT

public:
    SignInPages(AuthService& auth, Navigator& navigator, MessageBar& messages, QObject* parent = nullptr);

    AuthService& auth() const { return m_auth; }
    Navigator& navigator() const { return m_navigator; }
    MessageBar& messages() const { return m_messages; }

private:
    AuthService& m_auth;
    Navigator& m_navigator;
    MessageBar& m_messages;
};

} // namespace morvane
