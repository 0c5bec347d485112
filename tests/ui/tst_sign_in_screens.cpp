// The sign-in pages loaded for real, offscreen, over the real services: reached from the side
// menu, filled in with the keyboard, and left for the home screen.
#include "screen_window.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/shell/drawer_state.h"
#include "ui_fixture.h"

#include <QTest>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kLogin = QStringLiteral("/users/login");

// A guest on the home screen with the side menu open; the plan follows the token asked with.
bool openSideMenuAsGuest(UiFixture& f, Window& w) {
    f.signInAsGuest();
    f.backend.on("GET", QStringLiteral("/user/plan-status"), [](const RecordedRequest& request) {
        const bool user = request.header("Authorization").contains("user-token-0042");
        Json status = UiFixture::plan(user ? QStringLiteral("pro") : QStringLiteral("guest"));
        status["plan_name"] = user ? "Pro Monthly" : "Guest Plan";
        Json body = {{"success", true}};
        body["plan_status"] = status;
        return FakeResponse::json(body);
    });
    if (!w.passSplash() || !w.click(QStringLiteral("menuButton")))
        return false;
    return QTest::qWaitFor([&] { return w.item(QStringLiteral("sideMenuPanel"))->x() == 0.0; });
}

// Waits until no page moves: the page stack takes no clicks while it does.
bool still(Window& w) {
    return QTest::qWaitFor([&] { return !w.item(QStringLiteral("pageStack"))->property("busy").toBool(); });
}

// From the side menu of a guest: the sign-in page, then its "Create new account": the registration
// lies over the sign-in page, standing still.
bool openRegistrationOverLogin(UiFixture& f, Window& w) {
    return openSideMenuAsGuest(f, w) && w.click(QStringLiteral("drawerAccountButton")) &&
           QTest::qWaitFor([&] { return w.shown(QStringLiteral("loginCreateAccount")); }) && still(w) &&
           w.click(QStringLiteral("loginCreateAccount")) &&
           QTest::qWaitFor([&] { return w.shown(QStringLiteral("registerGoToLogin")); }) && still(w);
}

// Types into the focused field.
void type(Window& w, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(w.window, c.toLatin1());
}

} // namespace

class SignInScreensTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|QML|Binding"))); }

    // The side menu's "Login", the form filled in by keyboard (Tab between the fields, Enter to
    // send), and back on the home screen as the new user.
    void signInFromTheSideMenu() {
        UiFixture f;
        Window w(f);
        QVERIFY(openSideMenuAsGuest(f, w));
        QTRY_COMPARE(w.text(QStringLiteral("planName")), QStringLiteral("Guest Plan"));
        QCOMPARE(w.text(QStringLiteral("drawerAccountButton")), QStringLiteral("Login"));
        f.backend.on("POST", kLogin, FakeResponse::json(UiFixture::userAnswer()));

        QVERIFY(w.click(QStringLiteral("drawerAccountButton")));
        QTRY_VERIFY(w.shown(QStringLiteral("loginPage")));
        QTRY_VERIFY(w.item(QStringLiteral("loginEmailInput"))->hasActiveFocus());
        type(w, QStringLiteral(" mya@example.com "));
        QTest::keyClick(w.window, Qt::Key_Tab);
        QVERIFY(w.item(QStringLiteral("loginPasswordInput"))->hasActiveFocus());
        type(w, QStringLiteral("secret-password"));
        QCOMPARE(w.item(QStringLiteral("loginPasswordInput"))->property("echoMode").toInt(), 2); // Password
        QTest::keyClick(w.window, Qt::Key_Return);

        QTRY_VERIFY(!w.item(QStringLiteral("loginPage")));
        QCOMPARE(f.ui.navigator()->depth(), 0);
        const Json body = f.bodies(kLogin).value(0);
        QCOMPARE(jsonText(body["email"]), QStringLiteral("mya@example.com"));
        QCOMPARE(jsonText(body["password"]), QStringLiteral("secret-password"));
        // The menu, still open over the home tab, shows the user; closed, the home tab does too.
        QTRY_COMPARE(w.text(QStringLiteral("drawerName")), QStringLiteral("Mya Mya"));
        QCOMPARE(w.text(QStringLiteral("drawerAccountButton")), QStringLiteral("Logout"));
        f.ui.drawer()->close();
        QTRY_VERIFY(!w.shown(QStringLiteral("sideMenu")));
        QTRY_COMPARE(w.text(QStringLiteral("planName")), QStringLiteral("Pro Monthly"));
    }

    // A wrong password: the backend's own message, and the page stays with what was typed.
    void wrongPasswordShowsTheBackendsMessage() {
        UiFixture f;
        Window w(f);
        QVERIFY(openSideMenuAsGuest(f, w));
        f.backend.on("POST", kLogin,
                     FakeResponse::json({{"success", false}, {"message", "Invalid email or password"}}, 401));
        QVERIFY(w.click(QStringLiteral("drawerAccountButton")));
        QTRY_VERIFY(w.shown(QStringLiteral("loginEmail")));
        QVERIFY(still(w));
        QVERIFY(w.click(QStringLiteral("loginEmailInput")));
        type(w, QStringLiteral("mya@example.com"));
        QVERIFY(w.click(QStringLiteral("loginPasswordInput")));
        type(w, QStringLiteral("wrong-one"));
        QVERIFY(w.click(QStringLiteral("loginButton")));

        QTRY_VERIFY(f.ui.messages()->visible());
        QCOMPARE(f.ui.messages()->text(), QStringLiteral("Invalid email or password"));
        QTRY_VERIFY(w.item(QStringLiteral("loginButton"))->isEnabled());
        QVERIFY(w.shown(QStringLiteral("loginPage")));
        QCOMPARE(w.text(QStringLiteral("loginPasswordInput")), QStringLiteral("wrong-one"));
        QVERIFY(f.auth.currentUser() && f.auth.currentUser()->type == QStringLiteral("guest"));
    }

    // "Create new account", then the registration's "Already have an account? Login": two sign-in
    // pages; going back twice returns to the home screen.
    void registrationAndBack() {
        UiFixture f;
        Window w(f);
        QVERIFY(openRegistrationOverLogin(f, w));
        QVERIFY(w.click(QStringLiteral("registerGoToLogin")));
        QTRY_COMPARE(f.ui.navigator()->depth(), 2);
        QTRY_VERIFY(!w.item(QStringLiteral("registerPage")));
        QVERIFY(still(w));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_COMPARE(f.ui.navigator()->depth(), 1);
        QTRY_VERIFY(w.shown(QStringLiteral("loginPage")));
        f.ui.navigator()->back();
        QTRY_VERIFY(!w.item(QStringLiteral("loginPage")));
        QCOMPARE(f.ui.navigator()->depth(), 0);
    }

    // The sign-in page closes while the registration lies over it: it stays drawn under it, and
    // going back from the registration takes both off in one step, back to the home screen.
    void pageClosedWhileCoveredLeavesWithThePageOverIt() {
        UiFixture f;
        Window w(f);
        QVERIFY(openRegistrationOverLogin(f, w));
        Navigator& nav = *f.ui.navigator();
        QCOMPARE(nav.depth(), 2);
        nav.close(nav.pages().front().logic);
        QCOMPARE(nav.depth(), 2);
        QVERIFY(w.item(QStringLiteral("loginPage")));
        QVERIFY(w.shown(QStringLiteral("registerPage")));

        QTest::keyClick(w.window, Qt::Key_Escape);
        QCOMPARE(nav.depth(), 0);
        QVERIFY(nav.homeOnTop());
        QTRY_VERIFY(!w.item(QStringLiteral("registerPage")));
        QVERIFY(!w.item(QStringLiteral("loginPage")));
        QVERIFY(still(w));
        QVERIFY(w.shown(QStringLiteral("homeTab")));
    }

    // The reset page's stages as drawn: "Send Code", then the code panel, then the new password.
    void resetPageStages() {
        UiFixture f;
        Window w(f);
        QVERIFY(openSideMenuAsGuest(f, w));
        for (const char* path : {"/users/forgot-password", "/users/verify-reset-otp"})
            f.backend.on("POST", QString::fromLatin1(path), FakeResponse::json({{"success", true}}));
        QVERIFY(w.click(QStringLiteral("drawerAccountButton")));
        QTRY_VERIFY(w.shown(QStringLiteral("loginForgotPassword")));
        QVERIFY(still(w));
        QVERIFY(w.click(QStringLiteral("loginForgotPassword")));
        QTRY_VERIFY(w.shown(QStringLiteral("resetSendButton")));
        QVERIFY(still(w));
        QVERIFY(!w.shown(QStringLiteral("resetCodePanel")));
        QTRY_VERIFY(w.item(QStringLiteral("resetEmailInput"))->hasActiveFocus());
        type(w, QStringLiteral("mya@example.com"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_VERIFY(w.shown(QStringLiteral("resetCodePanel")));
        QVERIFY(!w.shown(QStringLiteral("resetSendButton")));
        QVERIFY(w.item(QStringLiteral("resetCodeInput"))->hasActiveFocus()); // the code is typed next
        type(w, QStringLiteral("1234567")); // at most six characters
        QCOMPARE(w.text(QStringLiteral("resetCodeInput")), QStringLiteral("123456"));
        QVERIFY(w.click(QStringLiteral("resetVerifyButton")));
        QTRY_VERIFY(w.shown(QStringLiteral("newPasswordPanel")));
        QVERIFY(!w.item(QStringLiteral("resetEmailInput"))->isEnabled());
        QVERIFY(w.item(QStringLiteral("resetNewPasswordInput"))->hasActiveFocus());
        QVERIFY(w.click(QStringLiteral("resetNewPasswordReveal")));
        QCOMPARE(w.item(QStringLiteral("resetNewPasswordInput"))->property("echoMode").toInt(), 0); // Normal
    }
};

QTEST_MAIN(SignInScreensTest)
#include "tst_sign_in_screens.moc"
