/*
 * Holds the side menu's open state, its header and its bottom button, and turns the entries into
 * tab switches, page openings or a logout. refresh() copies the current identity into cached
 * fields, which the property getters read; it runs at construction, on each change of the auth
 * version and on each request to open. A logout runs as a coroutine guarded by the busy flag, and
 * ends either by closing the menu or by refreshing the header and emitting a message. Signals go
 * out only when a stored value really changes.
 */
#include "ui/shell/drawer_state.h"

#include "core/error.h"
#include "services/auth_service.h"
#include "ui/texts.h"

#include <QPointer>

namespace morvane {

namespace {

// A missing, an empty and a whitespace-only text all count as blank, so "  " leads to the fallback
// just as no value does. The trimming is for this test only: a name that passes is shown with its
// own spaces.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

} // namespace

DrawerState::DrawerState(Services services, Navigator& navigator, TabSwitch& tabs, QObject* parent)
    : QObject(parent), m_services(services), m_navigator(navigator), m_tabs(tabs) {
    // Fills the header before anyone can read it, since the auth signal connected below reports
    // only later changes.
    refresh();
    connect(&m_services.auth, &AuthService::authVersionChanged, this, &DrawerState::refresh);
}

void DrawerState::refresh() {
    const std::optional<AuthUser>& user = m_services.auth.currentUser();
    // With no user at all this is false, so the menu then shows the app's name and the logout
    // button, not the guest's.
    const bool guest = user && user->type == QLatin1String("guest");
    QString name;
    // The name wins over the type: a guest whose full name is "Ann" is shown as "Ann", while the
    // button still offers the login.
    if (user && !isBlank(user->fullName))
        name = *user->fullName;
    else
        name = guest ? QStringLiteral("Guest") : Texts::appName();
    // This fallback does not look at the type, so a signed-in user without an e-mail address gets
    // it too.
    const QString email = user && !isBlank(user->email) ? *user->email : QStringLiteral("Guest User");
    // All three values are compared because they share one signal, and the button text follows
    // from the guest flag. Opening the menu with an unchanged identity therefore emits nothing.
    if (name == m_nameText && email == m_emailText && guest == m_isGuest)
        return;
    m_nameText = name;
    m_emailText = email;
    m_isGuest = guest;
    emit identityChanged();
}

QString DrawerState::buttonText() const {
    return m_isGuest ? Texts::loginButton() : Texts::profileLogoutButton();
}

void DrawerState::setOpen(bool open) {
    // Runs before the early return below, so a request to open rereads the identity even when the
    // menu is already open, and before openChanged, so listeners find the header up to date.
    if (open)
        refresh();
    if (open == m_open)
        return;
    m_open = open;
    emit openChanged();
}

void DrawerState::go(int tab) {
    close();
    // The cast does no range check. A number outside the enum, such as 7, is passed on and relies
    // on the TabSwitch contract that a value that is no tab changes nothing.
    m_tabs.switchTo(TabSwitch::Tab(tab));
}

void DrawerState::openSettings() {
    m_navigator.open(Navigator::Page::Settings);
}
void DrawerState::openSupport() {
    m_navigator.open(Navigator::Page::Support);
}
void DrawerState::openAbout() {
    m_navigator.open(Navigator::Page::About);
}
void DrawerState::openLogin() {
    m_navigator.open(Navigator::Page::Login);
}

void DrawerState::activateButton() {
    if (m_isGuest)
        openLogin();
    else
        logout();
}

void DrawerState::logout() {
    // Both the button and a direct call from QML come through here, so one logout at a time holds
    // for either way in.
    if (m_busy)
        return;
    runLogout();
}

QCoro::Task<> DrawerState::runLogout() {
    // The coroutine's body runs at once up to its first suspension, so the flag is already set
    // when logout() returns.
    setBusy(true);
    // The drawer may be destroyed while the logout is awaited. The result is kept in a local
    // string, so nothing touches a member until this pointer has been tested.
    QPointer<DrawerState> self(this);
    QString failure;
    try {
        co_await m_services.auth.logoutToGuest();
    } catch (const GuestSignInError& e) {
        // This handler must stay ahead of the catch-all: here the logout itself went through and
        // only the guest sign-in after it failed, and the user gets a text saying so.
        failure = AuthService::loggedOutWithoutGuestText(withoutFirstExceptionPrefix(e.message()));
    } catch (...) {
        // The exception can only be fetched with current_exception() inside the handler. Catching
        // everything also keeps errors out of the task, which nobody awaits.
        failure = withoutFirstExceptionPrefix(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Cleared on both outcomes, before the menu closes or the message goes out, so the button
    // works again and a failed logout can be retried.
    setBusy(false);
    // An empty text stands for success. close() does nothing if the user has dismissed the menu in
    // the meantime.
    if (failure.isEmpty()) {
        close();
        co_return;
    }
    // The menu stays open, showing whatever identity is left.
    refresh();
    // Sent after refresh(), so a receiver that looks at the header finds the identity that is
    // left.
    emit messageRequested(failure);
}

void DrawerState::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

} // namespace morvane
