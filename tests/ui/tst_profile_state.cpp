// The Profile tab and its account dialogs, driven without QML over the real services.
#include "ui/message_bar.h"
#include "ui/screens/profile/account_deletion.h"
#include "ui/screens/profile/change_password_dialog.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui/shell/drawer_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Sheet = ProfileScreenState::Sheet;
using Footer = ProfileScreenState::Footer;

// Request counts are kept per method and path. The plan status is read with GET and the other four
// paths are called with POST, which is why requests() defaults to POST and plan counts have to
// pass "GET".
const QString kPlanPath = QStringLiteral("/user/plan-status");
const QString kChangePath = QStringLiteral("/user/change-password");
const QString kCodePath = QStringLiteral("/user/request-account-delete-otp");
const QString kDeletePath = QStringLiteral("/user/confirm-account-delete");
const QString kGuestPath = QStringLiteral("/users/guest-login");

// The references point at objects that the base class's ui hands out, so they are bound once, when
// the fixture is built, and hold for its whole life. The password dialog's state comes and goes
// with each opening, so password() asks the page every time; a pointer kept across a cancel or a
// successful save would no longer be the page's current dialog.
struct Fixture : UiFixture {
    ProfileScreenState& page = *ui.profile();
    // The open "Change Password" dialog's state, or null.
    ChangePasswordDialogState* password() const { return page.passwordDialog(); }
    AccountDeletionFlow& deletion = *page.deletion();
    MessageBar& messages = *ui.messages();

    // Both settings have to be in place before the page starts. The guest address is the
    // placeholder that the page shows for an identity without an e-mail. UTC keeps date texts
    // independent of the machine: 2026-01-03T10:00Z would already read 2026-01-04 at UTC+14.
    Fixture() {
        config.guestEmail = QStringLiteral("guest@morvane.example");
        page.setTimeZone(QTimeZone::utc());
    }

    int requests(const QString& path, const QByteArray& method = "POST") const {
        return backend.count(method, path);
    }
    // Nothing in flight: every backend call holds a time-out timer while it runs.
    bool idle() { return settle(0); }
    // Runs the real login against a canned answer. The credentials are fixed and don't matter to
    // the result: the identity comes from the user object in the answer, so a test can shape its
    // id, type, name and provider freely.
    void signInWith(Json user) {
        Json answer = {{"success", true}, {"token", "user-token-0042"}};
        answer["user"] = std::move(user);
        backend.enqueue("POST", QStringLiteral("/users/login"), FakeResponse::json(answer));
        run(auth.login(QStringLiteral("mya@example.com"), QStringLiteral("secret-password")));
    }
    // The message given here comes back at the end of the text shown to the user, after "guest
    // sign-in failed: ", so the tests that use this compare against "Guest service down".
    void failGuestLogin() {
        backend.on("POST", kGuestPath,
                   FakeResponse::json({{"success", false}, {"message", "Guest service down"}}, 503));
    }
    // "label=value" for every row of the open sheet.
    QStringList rows() const {
        // Flattening each map to one string lets a single QCOMPARE check labels, values, row count
        // and order together.
        QStringList list;
        for (const QVariant& row : page.sheetRows()) {
            const QVariantMap map = row.toMap();
            list << map.value(QStringLiteral("label")).toString() + QLatin1Char('=') +
                        map.value(QStringLiteral("value")).toString();
        }
        return list;
    }
    // The tab is shown and its first plan fetch has answered.
    bool started() {
        // Sign in and set up the plan answer before calling this, since the page fetches as soon
        // as it starts. The request count is tested along with idle() because nothing may be in
        // flight yet right after start(), and idle() alone could then pass too early. A failed
        // plan answer also counts as started. On a time-out the result is false, so callers wrap
        // it in QVERIFY.
        page.start();
        return QTest::qWaitFor([&] { return requests(kPlanPath, "GET") >= 1 && idle(); });
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once for
// each of its rows. The tests talk to the page and its dialogs as QML would, and check the texts,
// flags and recorded requests that result.
class ProfileStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    // Runs before every test and every data row, so canned answers, request counts, the virtual
    // clock and queued messages never carry over from one case to the next.
    void init() { f = std::make_unique<Fixture>(); }
    // Qt Test calls this after a failed test as well, so the fixture is torn down even when a
    // QVERIFY returned early.
    void cleanup() { f.reset(); }

    // ---- Identity classes ----

    void identityClasses_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<QString>("email");
        // The enum travels as an int, and the test casts the page's footer the same way before
        // comparing.
        QTest::addColumn<int>("footer");
        // The Email row is left out here because it depends on the email column; the test puts it
        // in front of these four.
        QTest::addColumn<QStringList>("accountRows"); // Full Name .. User ID
        const QString placeholder = QStringLiteral("guest@morvane.example");
        // "none" matches no branch in the test, so nobody is signed in. The page must still start
        // and fetch a plan, and it shows the same rows as for a signed-in guest.
        QTest::newRow("no identity") << "none" << true << placeholder << int(Footer::NoFooter)
                                     << QStringList{"Full Name=Not set", "Account Type=GUEST",
                                                    "Sign-in Method=Email & Password",
                                                    "User ID=Guest account"};
        QTest::newRow("guest") << "guest" << true << placeholder << int(Footer::NoFooter)
                               << QStringList{"Full Name=Not set", "Account Type=GUEST",
                                              "Sign-in Method=Email & Password", "User ID=Guest account"};
        // Without an id the account counts as a guest: no footer, and "Guest account" as the User
        // ID. Its own e-mail and type are still shown, so Account Type reads USER while isGuest()
        // is true. The name of two spaces counts as not set.
        QTest::newRow("user without an id")
            << "user, no id" << true << "noid@example.com" << int(Footer::NoFooter)
            << QStringList{"Full Name=Not set", "Account Type=USER", "Sign-in Method=Email & Password",
                           "User ID=Guest account"};
        QTest::newRow("e-mail account") << "user" << false << "mya@example.com" << int(Footer::EmailAccount)
                                        << QStringList{"Full Name=Mya Mya", "Account Type=USER",
                                                       "Sign-in Method=Email & Password", "User ID=42"};
        // The name is served as " Gu Gu " and the provider as "GOOGLE", so this row also checks
        // that the name is trimmed and that the upper-case provider is recognised and shown as
        // "Google".
        QTest::newRow("Google account")
            << "google" << false << "g@example.com" << int(Footer::GoogleAccount)
            << QStringList{"Full Name=Gu Gu", "Account Type=USER", "Sign-in Method=Google", "User ID=7"};
    }
    void identityClasses() {
        QFETCH(QString, identity);
        QFETCH(bool, guest);
        QFETCH(QString, email);
        QFETCH(int, footer);
        QFETCH(QStringList, accountRows);
        if (identity == QLatin1String("guest"))
            f->signInAsGuest();
        else if (identity == QLatin1String("user"))
            f->signInAsUser();
        else if (identity == QLatin1String("user, no id"))
            f->signInWith({{"type", "user"}, {"email", "noid@example.com"}, {"full_name", "  "}});
        else if (identity == QLatin1String("google"))
            f->signInWith({{"id", 7},
                           {"type", "user"},
                           {"email", "g@example.com"},
                           {"full_name", " Gu Gu "},
                           {"auth_provider", "GOOGLE"}});
        QVERIFY(f->started());
        QCOMPARE(f->page.isGuest(), guest);
        QCOMPARE(f->page.isLoggedInUser(), !guest);
        QCOMPARE(f->page.emailText(), email);
        f->page.showAccountInformation();
        QCOMPARE(f->page.sheet(), Sheet::Account);
        // The comparison covers the whole sheet, so an added, missing or reordered row fails it.
        QCOMPARE(f->rows(), QStringList{QStringLiteral("Email=") + email} + accountRows);
        QCOMPARE(int(f->page.sheetFooter()), footer);
    }

    // ---- Plan values and sheets ----

    void withoutPlanStatus() {
        f->signInAsUser();
        // The fetch fails for a registered user. The page then falls back to guest plan values,
        // and the usage subtitle stays at its loading text because no status ever arrived.
        f->backend.on("GET", kPlanPath, FakeResponse::json({{"success", false}, {"message", "down"}}, 500));
        QVERIFY(f->started());
        QCOMPARE(f->page.planCodeText(), QStringLiteral("GUEST"));
        QCOMPARE(f->page.expiryText(), QStringLiteral("Expiry: Not active"));
        QCOMPARE(f->page.usageSubtitle(), QStringLiteral("Loading usage"));
        QCOMPARE(f->page.subscriptionSubtitle(), QStringLiteral("Current plan: GUEST"));
        f->page.showSubscription();
        // The name and the code have separate fallbacks, "Guest" and "GUEST". Without a status the
        // device usage reads 0/1 and connecting is shown as allowed.
        QCOMPARE(f->rows(),
                 (QStringList{"Current Plan=Guest", "Plan Code=GUEST", "Expiry Date=Not active",
                              "Days Remaining=No expiry", "Device Usage=0/1", "Connection Status=Allowed"}));
    }

    void subscriptionSheet() {
        f->signInAsUser();
        // The virtual clock stands at 2026-01-01T00:00Z.
        f->servePlan(Fixture::plan(QStringLiteral("pro"), {{"plan_name", "Pro Monthly"},
                                                           {"expiry_date", "2026-01-03T10:00:00Z"},
                                                           {"devices_used", 1},
                                                           {"device_limit", 2},
                                                           {"can_connect", false},
                                                           {"data_used_mb", 1536}}));
        QVERIFY(f->started());
        // The answer changes the plan, which sets off the page's next fetch; it shares the request
        // in flight, and the page shows its answer once that fetch resumes.
        QTRY_COMPARE(f->page.planCodeText(), QStringLiteral("PRO"));
        QCOMPARE(f->page.expiryText(), QStringLiteral("Expiry: 2026-01-03"));
        QCOMPARE(f->page.usageSubtitle(), QStringLiteral("Data used: 1536 MB"));
        f->page.showSubscription();
        QCOMPARE(f->rows(), (QStringList{"Current Plan=Pro Monthly", "Plan Code=PRO",
                                         "Expiry Date=2026-01-03", "Days Remaining=2 days remaining",
                                         "Device Usage=1/2", "Connection Status=Blocked"}));
        // A refresh while the sheet is open leaves its rows alone.
        f->servePlan(Fixture::plan(QStringLiteral("plus")));
        // Emitting the signal by hand makes the page fetch again without any service having
        // changed the plan.
        emit f->plans.planVersionChanged();
        // The page itself must show PLUS before the rows are checked. Otherwise the old rows could
        // still be there merely because the new answer had not arrived.
        QVERIFY(QTest::qWaitFor([&] { return f->page.planCodeText() == QLatin1String("PLUS"); }));
        QVERIFY(f->rows().contains(QStringLiteral("Plan Code=PRO")));
        f->page.closeSheet();
        QCOMPARE(f->page.sheet(), Sheet::NoSheet);
    }

    void usageRows_data() {
        QTest::addColumn<bool>("reward");
        // Present with the value 0 and absent are different cases: an absent limit falls back to
        // reward_data_mb, while a present 0 is shown as it is.
        QTest::addColumn<bool>("sessionLimit"); // sessionDataLimitMb present (0)
        QTest::addColumn<QStringList>("expected");
        // The served values are 1536, 10240 and 8704 MB. Divided by 1024 they give 1.5, 10 and 8.5
        // GB, whereas 500 MB stays in MB in the rows below. The page's usage subtitle, by
        // contrast, keeps plain MB.
        const QStringList head{"Monthly Data Used=1.5 GB", "Monthly Data Limit=10 GB",
                               "Monthly Remaining=8.5 GB"};
        const QStringList tail{"Session Time Remaining=Unlimited", "Reward Ads Left Today=2"};
        // Without a reward the four rows about a single connection are left out, leaving the three
        // monthly rows and the two closing ones. With a reward they stand between the two groups,
        // making nine.
        QTest::newRow("no reward: five rows") << false << false << head + tail;
        // No session limit is served, so the row takes the 500 MB from reward_data_mb. The time
        // limit row shows reward_minutes.
        QTest::newRow("reward, limit falls back")
            << true << false
            << head +
                   QStringList{"Per Connect Data Limit=500 MB", "Current Session Used=0 MB",
                               "Current Session Remaining=Unlimited", "Per Connect Time Limit=30 min"} +
                   tail;
        // The present 0 wins over reward_data_mb's 500. A test for "greater than zero" in place of
        // one for presence would show 500 MB here.
        QTest::newRow("reward, limit 0 shows 0 MB")
            << true << true
            << head +
                   QStringList{"Per Connect Data Limit=0 MB", "Current Session Used=0 MB",
                               "Current Session Remaining=Unlimited", "Per Connect Time Limit=30 min"} +
                   tail;
    }
    void usageRows() {
        QFETCH(bool, reward);
        QFETCH(bool, sessionLimit);
        QFETCH(QStringList, expected);
        f->signInAsUser();
        Json plan = Fixture::plan(QStringLiteral("plus"), {{"data_used_mb", 1536},
                                                           {"data_limit_mb", 10240},
                                                           {"monthly_remaining_mb", 8704},
                                                           {"reward_enabled", reward},
                                                           {"reward_data_mb", 500},
                                                           {"reward_minutes", 30},
                                                           {"reward_remaining_today", 2}});
        // The key is added only for this case; otherwise it stays out of the plan, which is what
        // triggers the fallback.
        if (sessionLimit)
            plan["session_data_limit_mb"] = 0;
        f->servePlan(plan);
        QVERIFY(f->started());
        f->page.showUsageStatistics();
        // The sheet opens only after a fresh plan fetch has answered, so its arrival has to be
        // waited for.
        QTRY_COMPARE(f->page.sheet(), Sheet::Usage);
        QCOMPARE(f->rows(), expected);
    }

    // The usage sheet reads the plan afresh: a second tap while that runs starts nothing, and a
    // fetch already on its way is joined rather than repeated.
    void usageFetchesOnceAtATime() {
        f->signInAsUser();
        f->servePlan(Fixture::plan(QStringLiteral("free"), {{"data_used_mb", 12}}));
        QVERIFY(f->started());
        // The baseline for the later counts: one fetch from the page's start.
        QCOMPARE(f->requests(kPlanPath, "GET"), 1);

        Json body = {{"success", true}};
        body["plan_status"] = Fixture::plan(QStringLiteral("free"), {{"data_used_mb", 40}});
        // The held answer keeps the next fetch in flight for as long as the test needs, so the
        // second tap and the refresh surely come while it runs. The usage differs from the first
        // answer, 40 MB against 12, which shows later that the sheet used the fresh status.
        f->backend.on("GET", kPlanPath, FakeResponse::heldUntilReleased(FakeResponse::json(body)));
        f->page.showUsageStatistics();
        // The fetch must have reached the backend before the second tap, or the test would not be
        // exercising an overlap.
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->page.showUsageStatistics();
        f->page.refresh(); // a forced fetch meanwhile shares the one on its way
        QCOMPARE(f->api.requestsInFlight(), 1);
        // One fetch from the start plus the held one. The second tap and the refresh added none.
        QCOMPARE(f->requests(kPlanPath, "GET"), 2);
        QCOMPARE(f->page.sheet(), Sheet::NoSheet); // the sheet waits for the fresh status

        f->backend.releaseHeld();
        QTRY_COMPARE(f->page.sheet(), Sheet::Usage);
        QCOMPARE(f->rows().first(), QStringLiteral("Monthly Data Used=40 MB"));
        QCOMPARE(f->page.usageSubtitle(), QStringLiteral("Data used: 40 MB"));
        QVERIFY(f->idle());
        // Counted again once all is idle, since a fetch that was merely postponed until the
        // release would not have shown in the earlier count.
        QCOMPARE(f->requests(kPlanPath, "GET"), 2);
    }

    // A failed fresh fetch must not keep the user from the sheet: it opens with the last known
    // status, still 12 MB, and the failure goes to the log exactly once.
    void usageFetchFailureKeepsTheStatus() {
        f->signInAsUser();
        f->servePlan(Fixture::plan(QStringLiteral("free"), {{"data_used_mb", 12}}));
        QVERIFY(f->started());
        f->backend.on("GET", kPlanPath, FakeResponse::json({{"success", false}, {"message", "down"}}, 500));
        f->page.showUsageStatistics();
        QTRY_COMPARE(f->page.sheet(), Sheet::Usage);
        QCOMPARE(f->rows().first(), QStringLiteral("Monthly Data Used=12 MB"));
        QCOMPARE(
            f->logger.capturedStartingWith(QStringLiteral("PROFILE USAGE: fresh plan status failed ")).size(),
            1);
    }

    // The page listens to both the plan version and the auth version, and each change causes one
    // fetch: 1 from the start, 2 after the plan signal, 3 after the change of identity.
    void bothCountersRefresh() {
        f->signInAsUser();
        QVERIFY(f->started());
        emit f->plans.planVersionChanged();
        QTRY_COMPARE(f->requests(kPlanPath, "GET"), 2);
        // The second fetch has to finish first. A fetch asked for while another is in flight
        // shares it, and the count would then stay at 2.
        QVERIFY(f->idle());
        f->signInAsGuest(); // raises authVersion
        QVERIFY(f->page.isGuest());
        QTRY_COMPARE(f->requests(kPlanPath, "GET"), 3);
    }

    // The footer closes its sheet, and its dialog opens only 220 ms later. Closing a sheet or a
    // dialog never takes a page off the page stack.
    void footerClosesTheSheetFirst() {
        f->signInAsUser();
        QVERIFY(f->started());
        // Watches for requests to pop a page during the whole test; the count is checked at the
        // end, after two sheets and two dialogs have closed.
        QSignalSpy pagesLeft(f->ui.navigator(), &Navigator::popRequested);
        f->page.showAccountInformation();
        f->page.changePasswordFromSheet();
        QCOMPARE(f->page.sheet(), Sheet::NoSheet);
        // The virtual clock makes the delay exact: at 219 ms there is no dialog, and 1 ms more
        // reaches 220 and opens it.
        f->clock.advance(219ms);
        QVERIFY(!f->password());
        f->clock.advance(1ms);
        QVERIFY(f->password() && f->password()->isOpen());
        QVERIFY(f->page.changingPassword());

        // Deletion goes through the same delay, but ends in its confirm question instead of the
        // password dialog.
        f->password()->cancel();
        f->page.showAccountInformation();
        f->page.deleteAccountFromSheet();
        QCOMPARE(f->page.sheet(), Sheet::NoSheet);
        QVERIFY(!f->deletion.confirmOpen());
        f->clock.advance(220ms);
        QVERIFY(f->deletion.confirmOpen());
        f->deletion.answer(false);
        QCOMPARE(pagesLeft.count(), 0);
    }

    // ---- Logout ----

    void logoutAsksFirst() {
        // Declining must leave the session as it was, so the first half checks both that no
        // request is running and that the user is still registered.
        f->signInAsUser();
        QVERIFY(f->started());
        f->page.requestLogout();
        QVERIFY(f->page.logoutConfirmOpen());
        f->page.answerLogout(false);
        QVERIFY(!f->page.logoutConfirmOpen());
        QCOMPARE(f->api.requestsInFlight(), 0); // nothing sent
        QVERIFY(f->auth.isRegisteredUser());

        // Logging out ends with a guest login, so that login needs an answer before the question
        // is accepted.
        f->backend.enqueue("POST", kGuestPath, FakeResponse::json(Fixture::guestAnswer()));
        f->page.requestLogout();
        f->page.answerLogout(true);
        QTRY_VERIFY(f->page.isGuest());
        QTRY_COMPARE(f->messages.text(), QStringLiteral("Logged out. Guest mode enabled."));
    }

    // A logout whose guest session fails has dropped the identity without announcing it: the page
    // and the side menu read it again, and the failure is shown.
    void failedLogoutStillUpdatesTheScreens() {
        f->signInAsUser();
        QVERIFY(f->started());
        // Loads the user's address into the side menu first. The menu is not refreshed by the test
        // again, so the "Guest User" seen at the end must come from the failed logout itself.
        f->ui.drawer()->refresh();
        QCOMPARE(f->ui.drawer()->emailText(), QStringLiteral("mya@example.com"));
        f->failGuestLogin();
        // Kept to show that the version did not move: the page and the menu cannot have been
        // updated by the usual change of authVersion.
        const int version = f->auth.authVersion();
        f->page.requestLogout();
        f->page.answerLogout(true);
        // The message marks the end of the attempt; the checks below rely on the identity having
        // been dropped by then.
        QTRY_COMPARE(f->messages.text(),
                     QStringLiteral("Logged out, but guest sign-in failed: Guest service down"));
        QCOMPARE(f->auth.authVersion(), version); // nothing was announced
        QVERIFY(!f->auth.currentUser());
        QVERIFY(f->page.isGuest());
        QCOMPARE(f->page.emailText(), QStringLiteral("guest@morvane.example"));
        QCOMPARE(f->ui.drawer()->emailText(), QStringLiteral("Guest User"));
    }

    // ---- Change password ----

    void changePasswordForm_data() {
        // Several rows break more than one rule, so they also fix which message comes first.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error"); // empty: the change is sent
        // Empty fields break the length rule too, but the missing current password is reported
        // first.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "Enter your current password.";
        // Five characters, one short of the minimum of six.
        QTest::newRow("short") << "old-pass"
                               << "abc12"
                               << "abc12"
                               << "New password must be at least 6 characters.";
        // " abc " is five characters and also has spaces at both ends; the length message wins.
        QTest::newRow("short with spaces: length first") << "old-pass"
                                                         << " abc "
                                                         << " abc "
                                                         << "New password must be at least 6 characters.";
        QTest::newRow("leading space") << "old-pass"
                                       << " secret1"
                                       << " secret1"
                                       << "New password cannot start or end with a space.";
        // A tab at the end is refused with the same text as a space, so the check covers
        // whitespace and not just the space character.
        QTest::newRow("trailing tab") << "old-pass"
                                      << "secret1\t"
                                      << "secret1\t"
                                      << "New password cannot start or end with a space.";
        // "secret" and "secreT" differ only in case, which must count as a mismatch.
        QTest::newRow("last character differs") << "old-pass"
                                                << "secret"
                                                << "secreT"
                                                << "Passwords do not match.";
        // All the other rules pass here, so only the comparison with the current password can
        // refuse it.
        QTest::newRow("same as current") << "secret1"
                                         << "secret1"
                                         << "secret1"
                                         << "New password must be different.";
        // A single space is not an empty current password. Trimming it first would wrongly end in
        // "Enter your current password."
        QTest::newRow("current of one space, sent as typed") << " "
                                                             << "secret1"
                                                             << "secret1"
                                                             << "";
        // Spaces inside the new password are allowed, and the current one keeps its outer spaces,
        // since it has to match what the account really uses.
        QTest::newRow("inner space") << " old pass "
                                     << "sec ret1"
                                     << "sec ret1"
                                     << "";
    }
    void changePasswordForm() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        f->signInAsUser();
        f->backend.on("POST", kChangePath, FakeResponse::json({{"success", true}}));
        QVERIFY(f->started());
        // A marker in the message bar: still there after a form error, replaced after a success.
        f->messages.show(QStringLiteral("Earlier message"));
        f->page.changePassword();
        f->password()->submit(current, next, confirm);
        // Form errors are set during submit() itself, so they can be checked without waiting, and
        // the dialog stays open for another try.
        if (!error.isEmpty()) {
            QCOMPARE(f->password()->errorText(), error);
            QVERIFY(f->password() && f->password()->isOpen());
            QCOMPARE(f->api.requestsInFlight(), 0); // nothing sent
            QCOMPARE(f->requests(kChangePath), 0);
            QCOMPARE(f->messages.text(), QStringLiteral("Earlier message")); // never a transient message
            return;
        }
        QVERIFY(f->password()->saving());
        // The page drops the dialog's state on success, so a null pointer is the sign that the
        // change went through.
        QTRY_VERIFY(!f->password());
        const QList<RecordedRequest> sent = f->backend.requestsTo("POST", kChangePath);
        QCOMPARE(sent.size(), 1);
        // Comparing the whole body shows that both passwords are sent exactly as typed and that no
        // other field, such as the confirmation, goes along.
        const Json expected = {{"current_password", toStd(current)}, {"new_password", toStd(next)}};
        QCOMPARE(QString::fromStdString(sent.first().json().dump()), QString::fromStdString(expected.dump()));
        QCOMPARE(f->messages.text(), QStringLiteral("Password changed successfully."));
        QCOMPARE(f->messages.queued(), 0); // it replaced the earlier one
    }

    // A server refusal is shown inside the dialog, with the leading "Exception: " removed, while
    // the message bar stays hidden. Saving ends but the dialog stays open until it is cancelled,
    // and cancelling also clears the page's changingPassword().
    void refusedChangeStaysInTheDialog() {
        f->signInAsUser();
        f->backend.on(
            "POST", kChangePath,
            FakeResponse::json({{"success", false}, {"message", "Exception: Wrong password"}}, 400));
        QVERIFY(f->started());
        f->page.changePassword();
        f->password()->submit(QStringLiteral("old-pass"), QStringLiteral("secret1"),
                              QStringLiteral("secret1"));
        QTRY_VERIFY(!f->password()->saving());
        QCOMPARE(f->password()->errorText(), QStringLiteral("Wrong password"));
        QVERIFY(f->password() && f->password()->isOpen());
        QVERIFY(!f->messages.visible());
        f->password()->cancel();
        QVERIFY(!f->password());
        QVERIFY(!f->page.changingPassword());
    }

    // ---- Account deletion ----

    void deletionQuestionCancelled() {
        // Declining the first question must not request a code, since that request is what leads
        // to the code dialog.
        f->signInAsUser();
        QVERIFY(f->started());
        f->deletion.start();
        QVERIFY(f->deletion.confirmOpen());
        f->deletion.answer(false);
        QVERIFY(!f->deletion.confirmOpen());
        QCOMPARE(f->api.requestsInFlight(), 0); // nothing sent
        QCOMPARE(f->requests(kCodePath), 0);
    }

    // The code request's outcome waits behind the message showing; the code dialog then checks
    // the code's length, sends it trimmed, and after the deletion the page is a guest's.
    void deletionFlow() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kDeletePath, FakeResponse::json({{"success", true}}));
        // A successful deletion continues into a guest login, which needs its own answer.
        f->backend.enqueue("POST", kGuestPath, FakeResponse::json(Fixture::guestAnswer()));
        QVERIFY(f->started());
        QSignalSpy pagesLeft(f->ui.navigator(), &Navigator::popRequested);
        f->messages.show(QStringLiteral("Earlier message"));
        f->deletion.start();
        f->deletion.answer(true);
        // On the page, deletingAccount() is true while the code is being requested and false again
        // once the code dialog is open; from then on deleting() on the flow tells whether the
        // deletion runs.
        QVERIFY(f->page.deletingAccount());
        QTRY_VERIFY(f->deletion.codeDialogOpen());
        QVERIFY(!f->page.deletingAccount());
        QCOMPARE(f->messages.text(), QStringLiteral("Earlier message"));
        QCOMPARE(f->messages.queued(), 1);

        // Seven characters as typed but five once trimmed, so it is refused on the spot. The hint
        // replaces the message showing instead of queueing behind it, unlike the outcome of the
        // code request.
        f->deletion.submitCode(QStringLiteral(" 12345 "));
        QCOMPARE(f->messages.text(), QStringLiteral("Enter the 6-digit code."));
        QVERIFY(!f->deletion.deleting());

        // Eight characters as typed, six once trimmed, so it is accepted and only the digits are
        // sent.
        f->deletion.submitCode(QStringLiteral(" 123456 "));
        QVERIFY(f->deletion.deleting());
        QTRY_VERIFY(!f->deletion.codeDialogOpen());
        const QList<RecordedRequest> sent = f->backend.requestsTo("POST", kDeletePath);
        QCOMPARE(sent.size(), 1);
        // The body carries the code and nothing else.
        QCOMPARE(QString::fromStdString(sent.first().json().dump()), QStringLiteral(R"({"code":"123456"})"));
        QVERIFY(f->page.isGuest());
        QCOMPARE(f->messages.text(), QStringLiteral("Account deleted. Guest mode enabled."));
        QCOMPARE(pagesLeft.count(), 0);
    }

    // A refused code leaves the account and the dialog in place so that another code can be tried.
    // Its message goes to the message bar, where the password dialog would show it inside itself.
    void wrongCodeKeepsTheDialog() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kDeletePath,
                      FakeResponse::json({{"success", false}, {"message", "Invalid or expired code"}}, 400));
        QVERIFY(f->started());
        f->deletion.start();
        f->deletion.answer(true);
        QTRY_VERIFY(f->deletion.codeDialogOpen());
        f->deletion.submitCode(QStringLiteral("000000"));
        QTRY_VERIFY(!f->deletion.deleting());
        QVERIFY(f->deletion.codeDialogOpen());
        QCOMPARE(f->messages.text(), QStringLiteral("Invalid or expired code"));
        QVERIFY(f->auth.isRegisteredUser());
        f->deletion.cancelCode();
        QVERIFY(!f->deletion.codeDialogOpen());
    }

    // The account is gone but the guest session after it fails: the dialog closes all the same,
    // since there is no account left to try again with.
    void deletionThatDroppedTheIdentityCloses() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath, FakeResponse::json({{"success", true}}));
        f->backend.on("POST", kDeletePath, FakeResponse::json({{"success", true}}));
        f->failGuestLogin();
        QVERIFY(f->started());
        f->deletion.start();
        f->deletion.answer(true);
        QTRY_VERIFY(f->deletion.codeDialogOpen());
        f->deletion.submitCode(QStringLiteral("123456"));
        // Once deleting() has ended, the dialog must already be closed, so the next check does not
        // wait.
        QTRY_VERIFY(!f->deletion.deleting());
        QVERIFY(!f->deletion.codeDialogOpen());
        QVERIFY(f->page.isGuest());
        QCOMPARE(f->messages.text(),
                 QStringLiteral("Account deleted, but guest sign-in failed: Guest service down"));
    }

    // A refusal with a blank message is a failure like any other, told with the default text.
    void blankFailuresAreNotSuccesses() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath, FakeResponse::json({{"success", true}}));
        // The message is present but empty, so testing the message text alone would make this
        // refusal look like a success.
        f->backend.on("POST", kDeletePath, FakeResponse::json({{"success", false}, {"message", ""}}, 400));
        QVERIFY(f->started());
        f->deletion.start();
        f->deletion.answer(true);
        QTRY_VERIFY(f->deletion.codeDialogOpen());
        f->deletion.submitCode(QStringLiteral("123456"));
        QTRY_VERIFY(!f->deletion.deleting());
        QVERIFY(f->deletion.codeDialogOpen());
        QCOMPARE(f->messages.text(), QStringLiteral("Failed to delete account"));
        QVERIFY(f->auth.isRegisteredUser());
        f->deletion.cancelCode();

        // The same rule for logout: the answer has a blank message and no success field at all.
        // The guest login's default text then takes the place of the server's message, and the
        // user's token is dropped all the same.
        f->backend.on("POST", kGuestPath, FakeResponse::json({{"message", ""}}, 503));
        f->page.requestLogout();
        f->page.answerLogout(true);
        QTRY_COMPARE(f->messages.text(),
                     QStringLiteral("Logged out, but guest sign-in failed: Guest login failed"));
        QVERIFY(!f->auth.hasAuthToken());
    }

    // Only the deletion's own answer decides: a sign-out by something else meanwhile is not one.
    void identityChangeDuringTheDeletionIsNotADeletion() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath, FakeResponse::json({{"success", true}}));
        // Holding the refusal leaves the deletion in flight while the identity changes underneath
        // it.
        f->backend.on("POST", kDeletePath,
                      FakeResponse::heldUntilReleased(
                          FakeResponse::json({{"success", false}, {"message", "Invalid or expired code"}}, 400)));
        QVERIFY(f->started());
        f->deletion.start();
        f->deletion.answer(true);
        QTRY_VERIFY(f->deletion.codeDialogOpen());
        f->deletion.submitCode(QStringLiteral("123456"));
        // The deletion request must be at the backend before the sign-out starts, or the two would
        // not overlap.
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->backend.enqueue("POST", kGuestPath, FakeResponse::json(Fixture::guestAnswer()));
        run(f->auth.logoutToGuest(false)); // the device sync found the session expired
        f->backend.releaseHeld();
        QTRY_VERIFY(!f->deletion.deleting());
        // The identity is gone here just as after a deletion whose guest login failed, yet the
        // dialog stays open, because this answer said that the deletion was refused.
        QVERIFY(f->deletion.codeDialogOpen());
        QCOMPARE(f->messages.text(), QStringLiteral("Invalid or expired code"));
    }

    void failedCodeRequestIsQueued() {
        f->signInAsUser();
        f->backend.on("POST", kCodePath,
                      FakeResponse::json({{"success", false}, {"message", "Mail is down"}}, 500));
        QVERIFY(f->started());
        f->messages.show(QStringLiteral("Earlier message"));
        f->deletion.start();
        f->deletion.answer(true);
        // No dialog opens on a failure, so the end of the request itself is what to wait for.
        QTRY_VERIFY(!f->deletion.requestingCode());
        QVERIFY(!f->deletion.codeDialogOpen());
        QCOMPARE(f->messages.text(), QStringLiteral("Earlier message"));
        QCOMPARE(f->messages.queued(), 1);
        // Dismissing the earlier message brings up the queued one, which shows that the server's
        // text was kept while it waited.
        f->messages.dismiss();
        QCOMPARE(f->messages.text(), QStringLiteral("Mail is down"));
    }
};

// Supplies main() and runs the class's tests. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(ProfileStateTest)
#include "tst_profile_state.moc"
