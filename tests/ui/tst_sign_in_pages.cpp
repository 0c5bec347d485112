// The sign-in, registration and password-reset pages' states over the real account service and
// the fake backend, with the navigator's list of open pages as the page stack.
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screens/auth/forgot_password_screen_state.h"
#include "ui/screens/auth/login_screen_state.h"
#include "ui/screens/auth/register_screen_state.h"
#include "ui/screens/auth/sign_in_pages.h"
#include "ui_fixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Stage = ForgotPasswordScreenState::Stage;

// The tests use these paths both to set the fake backend's answers and to count or read what was
// sent.
const QString kLogin = QStringLiteral("/users/login");
const QString kRegister = QStringLiteral("/users/register");
const QString kForgot = QStringLiteral("/users/forgot-password");
const QString kVerify = QStringLiteral("/users/verify-reset-otp");
const QString kReset = QStringLiteral("/users/reset-password");

// Adds to the shared fixture a record of the messages shown and short ways to read the page stack
// and the request bodies.
struct Fixture : UiFixture {
    Navigator& nav = *ui.navigator();
    MessageBar& bar = *ui.messages();
    QStringList messages; // every message put up, in order

    // A message is recorded when the bar puts it up, not when a page asks for it, so one still
    // waiting in the queue is not in the list yet. Tests that cause several messages read them
    // through allMessages().
    Fixture() {
        QObject::connect(&bar, &MessageBar::serialChanged, &bar, [this] { messages.append(bar.text()); });
    }

    // The states of the pages laid over the home screen, bottom first.
    QList<QObject*> stack() const {
        QList<QObject*> states;
        for (const Navigator::OpenPage& open : nav.pages())
            states.append(open.logic.data());
        return states;
    }
    // Every message, the one showing and those queued behind it, as the user will see them.
    QStringList allMessages() {
        // Each dismiss() brings up the next queued message, which the constructor's connection
        // then records. With one showing and two queued, two dismissals complete the list and the
        // third message stays up, so a test that needs an empty bar has to dismiss once more.
        while (bar.queued() > 0)
            bar.dismiss();
        return messages;
    }
    // The page's call has ended (a page that closed on success stays busy while it goes).
    static bool idle(SignInPageState* page) {
        // A form refused before any call never becomes busy, so this returns at once for it, and
        // the same wait serves the refused and the sent rows.
        return QTest::qWaitFor([&] { return !page->isOpen() || !page->loading(); });
    }
    // Gives the body only when exactly one request went to the path. None or two give a null
    // value, so the comparison made with it fails in both cases.
    Json onlyBody(const QString& path) {
        const QList<Json> all = bodies(path);
        return all.size() == 1 ? all.first() : Json();
    }
    // Bodies are compared as text, so a missing, extra or moved field fails just as a wrong value
    // does, and the failure prints both bodies.
    static QString dumped(const Json& body) { return QString::fromStdString(body.dump()); }
    // The names come in the order in which the body holds them. The expected lists are not
    // alphabetical, so they also fix the order in which the fields are added.
    static QStringList keys(const Json& body) {
        QStringList out;
        for (const auto& item : body.items())
            out.append(QString::fromStdString(item.key()));
        return out;
    }
    static FakeResponse failure(const char* message, int status = 400) {
        return FakeResponse::json({{"success", false}, {"message", message}}, status);
    }
};

// Sign-in and registration send these four after the form's own fields. The password-reset bodies
// do not have them, as their exact comparisons show.
const QStringList kDeviceKeys{QStringLiteral("device_id"), QStringLiteral("device_name"),
                              QStringLiteral("platform"), QStringLiteral("app_version")};

} // namespace

// The tests share one course: set the backend's answer, open a page through the navigator, fill it
// through its setters, call its action and wait for idle(). Then they compare the messages, the
// requests sent and the pages left open. The finished signal carries true when the page closed on
// success and false when it closed without one.
class SignInPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Runs before each data row too, so request counts and messages start from nothing and exact
    // counts can be compared.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // answer: "" no call expected, "ok" success, anything else the backend's failure message.
    void loginForm_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        // The check is made on the trimmed text, so three spaces count as an empty field.
        QTest::newRow("e-mail of spaces") << "   "
                                          << "secret1"
                                          << ""
                                          << "Email and password are required";
        QTest::newRow("password of spaces") << "mya@example.com"
                                            << "   "
                                            << ""
                                            << "Email and password are required";
        // The password loses its outer spaces as well as the e-mail: "  secret-password  " goes
        // out as "secret-password". The new password of the reset page is treated differently, see
        // newPasswordForm_data().
        QTest::newRow("both trimmed") << "  mya@example.com "
                                      << "  secret-password  "
                                      << "ok"
                                      << "";
        QTest::newRow("wrong password") << "mya@example.com"
                                        << "wrong"
                                        << "Invalid email or password"
                                        << "Invalid email or password";
        // The prefix is taken off as often as it occurs; removing it once would leave "Exception:
        // Login failed" on the bar.
        QTest::newRow("every Exception: removed") << "mya@example.com"
                                                  << "wrong"
                                                  << "Exception: Exception: Login failed"
                                                  << "Login failed";
    }
    void loginForm() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        // Rows that expect no call get a failure answer too, so a request sent by mistake is still
        // answered and then shows up in the count below.
        if (answer == QLatin1String("ok"))
            f->backend.on("POST", kLogin, FakeResponse::json(UiFixture::userAnswer()));
        else
            f->backend.on("POST", kLogin, Fixture::failure(answer.toUtf8().constData(), 401));
        LoginScreenState* page = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        // Connected before login() is called, so the closing cannot be missed.
        QSignalSpy finished(page, &SignInPageState::finished);
        page->setEmail(email);
        page->setPassword(password);
        page->login();
        QVERIFY(f->idle(page));

        // The whole list is compared, so a successful sign-in has to stay silent and a failure has
        // to show its message just once.
        QCOMPARE(f->messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (answer.isEmpty()) {
            QCOMPARE(f->backend.count("POST", kLogin), 0);
            QVERIFY(page->isOpen());
            return;
        }
        const Json body = f->onlyBody(kLogin);
        // Fields and order together: the form's two first, then the four of the device.
        QCOMPARE(Fixture::keys(body),
                 QStringList({QStringLiteral("email"), QStringLiteral("password")}) + kDeviceKeys);
        QCOMPARE(jsonText(body["email"]), email.trimmed());
        QCOMPARE(jsonText(body["password"]), password.trimmed());
        if (answer == QLatin1String("ok")) {
            // Success shows in three places: the page finishes once with true, it leaves the
            // stack, and the account service holds a registered user.
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            QVERIFY(f->stack().isEmpty());
            QVERIFY(f->auth.isRegisteredUser());
        } else {
            QVERIFY(page->isOpen()); // the input stays for another try
            QCOMPARE(page->email(), email);
            QCOMPARE(finished.size(), 0);
        }
    }

    // The rows fix the order of the checks: empty fields first, then the e-mail, then the
    // password's length. Only the first failing check speaks, so each row expects a single
    // message.
    void registerForm_data() {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("name missing") << " "
                                      << "mya@example.com"
                                      << "secret1"
                                      << "" << QStringList{"All fields are required"};
        // Four spaces are also shorter than six characters, but after trimming nothing is left,
        // and the empty-field check comes first.
        QTest::newRow("password of spaces, not the length") << "Mya"
                                                            << "mya@example.com"
                                                            << "    "
                                                            << "" << QStringList{"All fields are required"};
        // Both fields are wrong here, an address without @ and a password of five characters; the
        // message has to be about the e-mail.
        QTest::newRow("e-mail before length") << "Mya"
                                              << "mya.example.com"
                                              << "12345"
                                              << "" << QStringList{"Please enter a valid email"};
        // The length is taken after trimming: seven characters were typed, five remain, and that
        // is below six.
        QTest::newRow("short password") << "Mya"
                                        << "mya@example.com"
                                        << " 12345 "
                                        << "" << QStringList{"Password must be at least 6 characters"};
        QTest::newRow("created, all trimmed") << " Mya Mya "
                                              << " mya@example.com"
                                              << "secret1  "
                                              << "ok" << QStringList{"Account created successfully"};
        QTest::newRow("taken") << "Mya"
                               << "mya@example.com"
                               << "secret1"
                               << "Email already registered" << QStringList{"Email already registered"};
    }
    void registerForm() {
        QFETCH(QString, fullName);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        // A created account is answered with 201 and a taken address with 409; the latter's
        // message is shown as the backend wrote it.
        if (answer == QLatin1String("ok"))
            f->backend.on("POST", kRegister, FakeResponse::json(UiFixture::userAnswer(), 201));
        else
            f->backend.on("POST", kRegister, Fixture::failure(answer.toUtf8().constData(), 409));
        RegisterScreenState* page = f->nav.open<RegisterScreenState>(Navigator::Page::Register);
        QSignalSpy finished(page, &SignInPageState::finished);
        page->setFullName(fullName);
        page->setEmail(email);
        page->setPassword(password);
        page->registerUser();
        QVERIFY(f->idle(page));

        // Unlike a sign-in, a successful registration does put up a message.
        QCOMPARE(f->messages, messages);
        if (answer.isEmpty()) {
            QCOMPARE(f->backend.count("POST", kRegister), 0);
            return;
        }
        const Json body = f->onlyBody(kRegister);
        QCOMPARE(Fixture::keys(body), QStringList({QStringLiteral("email"), QStringLiteral("password"),
                                                   QStringLiteral("full_name")}) +
                                          kDeviceKeys);
        QCOMPARE(jsonText(body["email"]), email.trimmed());
        QCOMPARE(jsonText(body["password"]), password.trimmed());
        QCOMPARE(jsonText(body["full_name"]), fullName.trimmed());
        // Only a created account ends the page. After a refusal by the backend it stays open and
        // finished is not raised.
        QCOMPARE(finished.size(), answer == QLatin1String("ok") ? 1 : 0);
        QCOMPARE(page->isOpen(), answer != QLatin1String("ok"));
    }

    // The reset page from its first stage to its closing, with the refusals of each stage.
    void resetStages() {
        f->backend.on("POST", kForgot, FakeResponse::json({{"success", true}}));
        // The queued refusal is used up by the first code check that reaches the backend; the
        // later one gets the standing success set on the next line.
        f->backend.enqueue("POST", kVerify, Fixture::failure("Invalid or expired code"));
        f->backend.on("POST", kVerify, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kReset, FakeResponse::json({{"success", true}}));
        ForgotPasswordScreenState* page =
            f->nav.open<ForgotPasswordScreenState>(Navigator::Page::ForgotPassword);
        QSignalSpy finished(page, &SignInPageState::finished);
        QCOMPARE(page->stage(), Stage::Request);

        // No e-mail has been entered yet, so this is refused on the page and sends nothing.
        page->requestReset();
        page->setEmail(QStringLiteral(" mya@example.com "));
        page->resetPassword(); // not verified
        page->submit();        // the stage's action: the code request
        QVERIFY(f->idle(page));
        QCOMPARE(page->stage(), Stage::Verify);
        QVERIFY(page->emailEditable());
        // onlyBody() also proves that the attempt without an e-mail sent no request. The address
        // goes out trimmed.
        QCOMPARE(Fixture::dumped(f->onlyBody(kForgot)), Fixture::dumped({{"email", "mya@example.com"}}));

        // Two refusals made by the page itself: first no code at all, then a code of five
        // characters.
        page->verifyCode();
        page->setCode(QStringLiteral("12345"));
        page->verifyCode();
        // Trimmed, this is "12a45b", six characters. The page checks the length but not that they
        // are digits, so this one does reach the backend.
        page->setCode(QStringLiteral(" 12a45b "));
        page->submit(); // refused by the backend: the stage stays
        QVERIFY(f->idle(page));
        QCOMPARE(page->stage(), Stage::Verify);

        // "Resend Code": the code is emptied and the stage starts over.
        page->requestReset();
        QVERIFY(f->idle(page));
        QCOMPARE(page->stage(), Stage::Verify);
        QCOMPARE(page->code(), QString());
        // The first request and the resend; the attempt without an e-mail is not among them.
        QCOMPARE(f->backend.count("POST", kForgot), 2);

        page->setCode(QStringLiteral("123456"));
        // Typed while the stage is still Verify, to show below that nothing entered early survives
        // into the next stage.
        page->setNewPassword(QStringLiteral("typed early"));
        page->verifyCode();
        QVERIFY(f->idle(page));
        QCOMPARE(page->stage(), Stage::NewPassword);
        // From here the address is fixed, so the reset goes out for the same e-mail whose code was
        // verified.
        QVERIFY(!page->emailEditable());
        QCOMPARE(page->newPassword(), QString()); // emptied on entering the stage
        QCOMPARE(Fixture::dumped(f->bodies(kVerify).last()),
                 Fixture::dumped({{"email", "mya@example.com"}, {"code", "123456"}}));

        page->setNewPassword(QStringLiteral("secret1"));
        page->setConfirmPassword(QStringLiteral("secret1"));
        page->submit();
        // Waits for the closing itself and not for idle(), since the checks that follow need the
        // page to be gone.
        QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }));
        QVERIFY(f->stack().isEmpty());

        // One message for each of the nine actions above, in their order. Several were put up
        // while an earlier one was still showing, so allMessages() has to bring the queue through
        // first.
        QCOMPARE(f->allMessages(), QStringList({
                                       "Email is required",
                                       "Please verify the reset code first",
                                       "If this email exists, a reset code has been sent.",
                                       "Email and reset code are required",
                                       "Enter the 6-digit reset code",
                                       "Invalid or expired code",
                                       "If this email exists, a reset code has been sent.",
                                       "Code verified. Enter a new password.",
                                       "Password reset successfully. Please login again.",
                                   }));
        // The first body sent is the six-character code, which shows that the missing and the
        // five-character codes never left the page.
        QCOMPARE(Fixture::dumped(f->bodies(kVerify).first()),
                 Fixture::dumped({{"email", "mya@example.com"}, {"code", "12a45b"}}));
    }

    // The last stage's checks, in their order; the new password goes out as typed.
    void newPasswordForm_data() {
        // The order is: both fields filled, length, outer spaces, then equality. Nothing is
        // trimmed here, since a password changed silently would not be the one the user typed;
        // outer spaces are refused instead.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message"); // "" when the reset is sent
        QTest::newRow("confirmation missing") << "secret1"
                                              << ""
                                              << "New password and confirmation are required";
        // The two differ as well, but five characters fail before they are compared.
        QTest::newRow("short, before the mismatch") << "12345"
                                                    << "54321"
                                                    << "Password must be at least 6 characters";
        QTest::newRow("leading space") << " secret1"
                                       << " secret1"
                                       << "Password cannot start or end with a space";
        // Untrimmed, six spaces are neither empty nor too short, so it is the check for outer
        // spaces that stops them. On the registration form the same input would count as an empty
        // field.
        QTest::newRow("six spaces") << "      "
                                    << "      "
                                    << "Password cannot start or end with a space";
        // Only the password ends with a space and the two differ; the message about the space
        // comes first.
        QTest::newRow("space before the mismatch") << "secret1 "
                                                   << "other12"
                                                   << "Password cannot start or end with a space";
        QTest::newRow("mismatch") << "secret1"
                                  << "secret2"
                                  << "Passwords do not match";
        QTest::newRow("inner space kept") << "my secret"
                                          << "my secret"
                                          << "";
    }
    void newPasswordForm() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // The form can be reached only through the two earlier stages, so all three calls get a
        // success.
        f->backend.on("POST", kForgot, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kVerify, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kReset, FakeResponse::json({{"success", true}}));
        ForgotPasswordScreenState* page =
            f->nav.open<ForgotPasswordScreenState>(Navigator::Page::ForgotPassword);
        page->setEmail(QStringLiteral("mya@example.com"));
        page->requestReset();
        QVERIFY(f->idle(page));
        page->setCode(QStringLiteral("123456"));
        page->verifyCode();
        QVERIFY(f->idle(page));
        QCOMPARE(page->stage(), Stage::NewPassword);
        // Clears away what the earlier stages said. allMessages() empties the queue but leaves the
        // last message up, and dismiss() takes that one down, so the form's message is shown, and
        // recorded, at once.
        f->allMessages();
        f->bar.dismiss();
        f->messages.clear();

        page->setNewPassword(password);
        page->setConfirmPassword(confirmation);
        page->resetPassword();
        QVERIFY(f->idle(page));
        if (!message.isEmpty()) {
            QCOMPARE(f->messages, QStringList{message});
            // All these checks are made before sending, and the stage is kept so that the user can
            // correct the input.
            QCOMPARE(f->backend.count("POST", kReset), 0);
            QCOMPARE(page->stage(), Stage::NewPassword);
            return;
        }
        // The e-mail and the code come from the earlier stages. The confirmation is not sent, and
        // a password such as "my secret" keeps its inner space.
        const Json expected = {
            {"email", "mya@example.com"}, {"code", "123456"}, {"password", toStd(password)}};
        QCOMPARE(Fixture::dumped(f->onlyBody(kReset)), Fixture::dumped(expected));
        QVERIFY(!page->isOpen());
    }

    // "Create new account" then a registration: both pages close with true, the registration first.
    void registrationFromSignInClosesBoth() {
        f->backend.on("POST", kRegister, FakeResponse::json(UiFixture::userAnswer()));
        LoginScreenState* login = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        QSignalSpy loginDone(login, &SignInPageState::finished);
        login->openRegister();
        // The registration is laid over the sign-in page, which stays open below it.
        QCOMPARE(f->stack().size(), 2);
        auto* registration = qobject_cast<RegisterScreenState*>(f->stack().last());
        QVERIFY(registration);
        QSignalSpy registrationDone(registration, &SignInPageState::finished);
        // The registration leaves the stack first, so the sign-in page is on top when it closes.
        QStringList order;
        // Notes the closings by the state each one carries. Any page other than these two is
        // written as "other", so an unexpected closing makes the list differ.
        connect(&f->nav, &Navigator::closed, this, [&](Navigator::Page, QObject* logic) {
            order << (logic == registration ? "register" : logic == login ? "login" : "other");
        });
        registration->setFullName(QStringLiteral("Mya"));
        registration->setEmail(QStringLiteral("mya@example.com"));
        registration->setPassword(QStringLiteral("secret1"));
        registration->registerUser();
        // The sign-in page is the last to finish, so waiting for it covers both.
        QVERIFY(QTest::qWaitFor([&] { return loginDone.size() == 1; }));
        QCOMPARE(order, QStringList({"register", "login"}));
        QCOMPARE(loginDone.at(0).at(0).toBool(), true);
        QCOMPARE(registrationDone.at(0).at(0).toBool(), true);
        QVERIFY(f->stack().isEmpty());
    }

    // "Already have an account? Login" leaves two sign-in pages; the first one does not close.
    void backToSignInFromRegistration() {
        LoginScreenState* login = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        QSignalSpy loginDone(login, &SignInPageState::finished);
        login->openRegister();
        auto* registration = qobject_cast<RegisterScreenState*>(f->stack().last());
        QSignalSpy registrationDone(registration, &SignInPageState::finished);
        // The registration gives way to a new sign-in page. The stack goes from sign-in and
        // registration to the first sign-in and a second one, so its size stays at two.
        registration->goToLogin();
        QCOMPARE(registrationDone.size(), 1);
        // False says that no one signed in. That is why the first sign-in page stays open here,
        // while the true of a finished registration closes it.
        QCOMPARE(registrationDone.at(0).at(0).toBool(), false);
        QCOMPARE(loginDone.size(), 0);
        QCOMPARE(f->stack().size(), 2);
        QCOMPARE(f->stack().first(), login);
        // The page on top has to be another state, not the first one brought forward; the next
        // line makes sure that it is a sign-in page at all.
        QVERIFY(qobject_cast<LoginScreenState*>(f->stack().last()) != login);
        QVERIFY(qobject_cast<LoginScreenState*>(f->stack().last()));
    }

    // A page the user left, or whose item has gone, while its call ran: nothing is shown.
    void answerAfterThePageWentChangesNothing_data() {
        // The two rows differ in whether the state still exists when the answer comes: after
        // "left" it is closed but alive, after "item gone" it has been deleted.
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("left") << false;
        QTest::newRow("item gone") << true;
    }
    void answerAfterThePageWentChangesNothing() {
        QFETCH(bool, destroyed);
        // Held back so that the page can go while its call is still running. The answer is a
        // failure, which on an open page would put up a message.
        f->backend.on("POST", kLogin, FakeResponse::heldUntilReleased(Fixture::failure("Login failed")));
        // Guarded, because one of the rows deletes the state while the test still holds this
        // pointer.
        QPointer<LoginScreenState> page = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        page->setEmail(QStringLiteral("mya@example.com"));
        page->setPassword(QStringLiteral("secret1"));
        page->login();
        QVERIFY(page->loading());
        // The request has to be at the backend before the page is left; otherwise the test would
        // not be about a running call.
        QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
        f->nav.back(); // the user leaves
        if (destroyed)
            delete page.data();
        // The answer now arrives for a page that is closed or gone, and its handling has to notice
        // that before it uses the state.
        f->backend.releaseHeld();
        QVERIFY(f->settle(0)); // the answer is in: nothing in flight
        QCOMPARE(f->messages, QStringList());
        // Only the state that still exists can be asked. It stays busy because the answer of a
        // closed page does not reset it.
        if (!destroyed)
            QVERIFY(page->loading()); // no state touched
    }

    // Google always ends with its fixed message, after a busy turn, and sends nothing.
    void googleEndsWithItsMessage() {
        LoginScreenState* login = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        QSignalSpy loading(login, &SignInPageState::loadingChanged);
        login->googleLogin();
        QVERIFY(f->idle(login));
        // Busy on and busy off: the message comes after a turn of waiting and not directly from
        // the tap.
        QCOMPARE(loading.size(), 2);
        QCOMPARE(f->messages, QStringList{"Google login is not available in the Windows build yet."});
        QVERIFY(login->isOpen());
        QVERIFY(f->backend.requests().isEmpty());
    }

    // Messages queue behind the one showing and come up in turn, each for four seconds.
    void messagesQueue() {
        LoginScreenState* login = f->nav.open<LoginScreenState>(Navigator::Page::Login);
        // Both fields are empty, so this message goes up at once; the one from the Google button
        // then has to wait behind it.
        login->login();
        login->googleLogin();
        QVERIFY(f->idle(login));
        QCOMPARE(f->bar.text(), QStringLiteral("Email and password are required"));
        QCOMPARE(f->bar.queued(), 1);
        // The bar's time runs on the virtual clock, so moving it by one duration ends the first
        // message and brings up the second without a real wait.
        f->clock.advance(MessageBar::kDuration);
        QCOMPARE(f->bar.text(), QStringLiteral("Google login is not available in the Windows build yet."));
    }

    // Whoever opens the sign-in page through the navigator gets a fresh state each time.
    void navigatorOpeningsGetFreshStates() {
        // Neither page is closed in between, so the same page can be on the stack twice, each with
        // a state of its own.
        f->nav.open(Navigator::Page::Login);
        f->nav.open(Navigator::Page::Login);
        QCOMPARE(f->stack().size(), 2);
        QVERIFY(qobject_cast<LoginScreenState*>(f->stack().at(0)));
        QVERIFY(f->stack().at(0) != f->stack().at(1));
    }
};

QTEST_MAIN(SignInPagesTest)
#include "tst_sign_in_pages.moc"
