#pragma once

#include "ui/navigator.h"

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
// its own state, open from the moment the page is laid until it closes, by its own result or by
// the user leaving; an account call that ends after that changes nothing. Every message these
// pages show queues behind the one showing, so it outlives the page that showed it.
class SignInPageState : public QObject {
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
    bool isOpen() const { return m_open; }
    bool loading() const { return m_loading; }
    static QString waitText() { return QStringLiteral("Please wait..."); }

    // "Continue with Google" (sign-in and registration pages).
    Q_INVOKABLE void googleLogin();

signals:
    // The page has closed; `result` is true when it closed on a sign-in it brought about.
    void finished(bool result);
    void loadingChanged();

protected:
    AuthService& auth() const;
    SignInPages& pages() const { return m_pages; }

    // Closes this page (not whatever page lies on top) with `result`.
    void close(bool result = false);
    void showMessage(const QString& text);
    // Runs one account call with `loading` set. While the page is still open afterwards, a
    // success runs `onSuccess` and a failure shows its text without any "Exception: ".
    QCoro::Task<> runCall(std::function<QCoro::Task<>()> call, std::function<void()> onSuccess);
    // Sets a text field's buffer; true when it changed.
    static bool assign(QString& field, const QString& value);

private:
    void setLoading(bool loading);
    void markLeft();

    Navigator::Page m_page;
    SignInPages& m_pages;
    bool m_open = true;
    bool m_loading = false;
};

} // namespace morvane
