#pragma once

#include "ui/navigator.h"
#include "ui/page_state.h"
#include "ui/texts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>

namespace morvane {

class AuthService;
class SignInPages;

// What the sign-in, registration and password-reset pages share. Each opening of one of them has
// its own state (a page's life cycle); an account call that ends after the page closed changes
// nothing. `finished` carries true when the page closed on a sign-in it brought about. Every
// message these pages show queues behind the one showing, so it outlives the page that showed it.
class SignInPageState : public morvane::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each opening of a sign-in page makes its own")
    // An account call runs: the buttons that would start another one are disabled.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The label of a busy button that has no label of its own for it.
    Q_PROPERTY(QString waitText READ waitText CONSTANT)

public:
    SignInPageState(Navigator::Page page, SignInPages& pages, QObject* parent = nullptr);

    Navigator::Page page() const { return m_page; }
    bool loading() const { return m_loading; }
    static QString waitText() { return Texts::signInWait(); }

    // "Continue with Google" (sign-in and registration pages).
    Q_INVOKABLE void googleLogin();

signals:
    void loadingChanged();

protected:
    AuthService& auth() const;
    SignInPages& pages() const { return m_pages; }

    void showMessage(const QString& text);
    // Runs one account call with `loading` set. While the page is still open afterwards, a
    // success runs `onSuccess` and a failure shows its text without any "Exception: ".
    QCoro::Task<> runCall(std::function<QCoro::Task<>()> call, std::function<void()> onSuccess);
    // Sets a text field's buffer; true when it changed.
    static bool assign(QString& field, const QString& value);

private:
    void setLoading(bool loading);

    Navigator::Page m_page;
    SignInPages& m_pages;
    bool m_loading = false;
};

} // namespace morvane
