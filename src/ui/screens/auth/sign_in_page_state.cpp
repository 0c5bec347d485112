/*
 * Runs the account calls of the sign-in pages in one way: runCall sets `loading`, awaits the call,
 * then shows the failure or runs the success step. The service, the navigator and the message bar
 * all come through the SignInPages reference, which must outlive this state.
 */
#include "ui/screens/auth/sign_in_page_state.h"

#include "core/error.h"
#include "services/auth_service.h"
#include "ui/message_bar.h"
#include "ui/screens/auth/sign_in_pages.h"

#include <QPointer>

namespace morvane {

SignInPageState::SignInPageState(Navigator::Page page, SignInPages& pages, QObject* parent)
    : PageState(pages.navigator(), parent), m_page(page), m_pages(pages) {}

AuthService& SignInPageState::auth() const {
    return m_pages.auth();
}

void SignInPageState::showMessage(const QString& text) {
    m_pages.messages().enqueue(text);
}

void SignInPageState::googleLogin() {
    if (m_loading)
        return;
    runCall([this] { return auth().googleLogin(); }, [this] { close(true); });
}

QCoro::Task<> SignInPageState::runCall(std::function<QCoro::Task<>()> call, std::function<void()> onSuccess) {
    setLoading(true);
    QPointer<SignInPageState> self(this);
    // Kept until after the catch, so that the check for an open page comes first for both
    // outcomes.
    std::exception_ptr failure;
    try {
        co_await call();
    } catch (...) {
        failure = std::current_exception();
    }
    // The page can be closed or destroyed during the await; then neither a message nor the success
    // step follows.
    if (!self || !isOpen())
        co_return;
    if (failure)
        showMessage(withoutExceptionPrefixes(errorText(failure)));
    else
        onSuccess();
    // A success that closed the page leaves the buttons as they were while it goes.
    if (self && isOpen())
        setLoading(false);
}

bool SignInPageState::assign(QString& field, const QString& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

void SignInPageState::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace morvane
