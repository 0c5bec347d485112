// The Profile tab's real screens, loaded offscreen over the real services, driven by clicks.
#include "screen_window.h"
#include "ui/message_bar.h"
#include "ui/overlays.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/profile/account_deletion.h"
#include "ui/screens/profile/change_password_dialog.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui_fixture.h"

#include <QTest>

// Keeps the statically linked QML module in the program, so that the window can load its types.
Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// Types `text` into the item that has the keyboard focus.
void type(QQuickWindow* window, const QString& text) {
    // Goes through Latin-1, so characters outside it cannot be typed this way. The keys go to
    // whichever item has the focus, so callers wait for the field's focus first.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

// Clicks and types in a real window and checks both sides: what is drawn, and what the states,
// overlays and backend hold afterwards. Each test builds its own fixture, signs a user in and
// serves the answers it needs before it opens the window.
class ProfileScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Set anew before each test, since QtTest forgets the patterns when a test ends. A QML warning
    // then fails the test in which it occurs.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|QML|Binding"))); }

    // The logout question is an overlay of its own: its state goes with its dialog, however the
    // dialog closes, and only "Logout" logs out.
    void theLogoutQuestionGoesWithItsDialog_data() {
        // Doubles as the object name of the button to click; "escape" is the one value that names
        // no item and is sent as a key.
        QTest::addColumn<QString>("how"); // the control clicked, or "escape"
        QTest::addColumn<bool>("loggedOut");
        QTest::newRow("cancel") << "logoutDialogCancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("logout") << "logoutDialogConfirm" << true;
    }
    void theLogoutQuestionGoesWithItsDialog() {
        QFETCH(QString, how);
        QFETCH(bool, loggedOut);
        UiFixture f;
        f.signInAsUser();
        // Needed by the row that logs out, where a guest sign-in follows the logout. The other two
        // rows leave it unused.
        f.backend.on("POST", QStringLiteral("/users/guest-login"),
                     FakeResponse::json(UiFixture::guestAnswer()));
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavProfile")));
        QTRY_VERIFY(w.shown(QStringLiteral("profileLogoutButton")));
        QVERIFY(w.click(QStringLiteral("profileLogoutButton")));
        QTRY_VERIFY(w.shown(QStringLiteral("logoutDialogConfirm")));
        QCOMPARE(f.ui.overlays()->count(), 1);
        // Taken while the question is open, as its entry is gone from the list afterwards. The
        // pointer turning null then proves that the state was destroyed.
        QPointer<OverlayState> question = f.ui.overlays()->open().front().state;
        QVERIFY(question);
        QCOMPARE(w.text(QStringLiteral("logoutDialogTitle")), f.ui.profile()->logoutTitle());

        if (how == QLatin1String("escape"))
            QTest::keyClick(w.window, Qt::Key_Escape);
        else
            QVERIFY(w.click(how));
        QTRY_VERIFY(!question);
        QTRY_VERIFY(!w.item(QStringLiteral("logoutDialogConfirm")));
        QCOMPARE(f.ui.overlays()->count(), 0);
        QVERIFY(!f.ui.profile()->logoutConfirmOpen());
        // Asks whether a logout request went out at all. For "logout" this is polled until the
        // request arrives; for the other rows it must find none.
        QTRY_COMPARE(f.backend.count("POST", "/user/logout") > 0, loggedOut);
        if (!loggedOut)
            QCOMPARE(f.auth.currentUser()->type, QStringLiteral("user"));
    }

    // Escape in the code dialog is "Cancel": the dialog and its opening go, and nothing is deleted.
    void escapeLeavesTheCodeDialog() {
        UiFixture f;
        f.signInAsUser();
        // The code dialog appears once this request has succeeded, so without the answer the test
        // would not get as far as the code field.
        f.backend.on("POST", QStringLiteral("/user/request-account-delete-otp"),
                     FakeResponse::json({{"success", true}}));
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavProfile")));
        QTRY_VERIFY(w.shown(QStringLiteral("profileAccountItem")));
        // Starts the deletion directly and skips the account sheet; deletionEndsAsGuest takes the
        // whole way by clicks.
        f.ui.profile()->deletion()->start();
        QTRY_VERIFY(w.shown(QStringLiteral("deleteAccountDialogConfirm")));
        QVERIFY(w.click(QStringLiteral("deleteAccountDialogConfirm")));
        QTRY_VERIFY(w.shown(QStringLiteral("deleteCodeField")));
        // One, although two dialogs have been open: the question's opening has ended by the time
        // the code dialog is up, so front() is the code dialog's.
        QCOMPARE(f.ui.overlays()->count(), 1);
        QPointer<OverlayState> opening = f.ui.overlays()->open().front().state;

        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(!opening);
        QTRY_VERIFY(!w.item(QStringLiteral("deleteCodeField")));
        QVERIFY(!f.ui.profile()->deletion()->codeDialogOpen());
        QCOMPARE(f.ui.overlays()->count(), 0);
        // Confirming the code is what deletes the account, so no such request may have been sent.
        QCOMPARE(f.backend.count("POST", "/user/confirm-account-delete"), 0);
    }

    // From the account sheet's "Delete Account" through the question and the e-mailed code to a
    // guest's page.
    void deletionEndsAsGuest() {
        UiFixture f;
        // The profile page shows this address for a guest, which is how the end of the test tells
        // that the account is no longer the user's.
        f.config.guestEmail = QStringLiteral("guest@morvane.example");
        f.signInAsUser();
        f.backend.on("POST", QStringLiteral("/user/request-account-delete-otp"),
                     FakeResponse::json({{"success", true}}));
        f.backend.on("POST", QStringLiteral("/user/confirm-account-delete"),
                     FakeResponse::json({{"success", true}}));
        // Answers the guest sign-in that follows a successful deletion.
        f.backend.enqueue("POST", QStringLiteral("/users/guest-login"),
                          FakeResponse::json(UiFixture::guestAnswer()));
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavProfile")));
        QTRY_VERIFY(w.shown(QStringLiteral("profileAccountItem")));
        QCOMPARE(w.text(QStringLiteral("profileEmail")), QStringLiteral("mya@example.com"));
        QVERIFY(!w.shown(QStringLiteral("guestProfileCard")));

        QVERIFY(w.click(QStringLiteral("profileAccountItem")));
        QTRY_VERIFY(w.shown(QStringLiteral("deleteAccountButton")));
        QCOMPARE(w.text(QStringLiteral("detailsSheetTitle")), QStringLiteral("Account Information"));
        QVERIFY(w.shown(QStringLiteral("changePasswordButton")));
        QVERIFY(w.click(QStringLiteral("deleteAccountButton")));
        QTRY_VERIFY(!w.shown(QStringLiteral("detailsSheetTitle")));
        // The question waits for this delay after the sheet has closed, and the delay runs on the
        // fixture's clock, which the test has to move itself. It is moved only after the sheet is
        // gone; without it the dialog awaited next would not appear.
        f.clock.advance(ProfileScreenState::kAfterSheetDelay);

        QTRY_VERIFY(w.shown(QStringLiteral("deleteAccountDialogConfirm")));
        QCOMPARE(w.text(QStringLiteral("deleteAccountDialogTitle")), QStringLiteral("Delete account?"));
        QVERIFY(w.click(QStringLiteral("deleteAccountDialogConfirm")));

        QTRY_VERIFY(w.shown(QStringLiteral("deleteCodeField")));
        // The field can be visible before it has the focus, and keys typed in between would be
        // lost.
        QTRY_VERIFY(w.item(QStringLiteral("deleteCodeField"))->hasActiveFocus());
        type(w.window, QStringLiteral("123456"));
        // Checks that all six digits arrived before the code is sent.
        QCOMPARE(w.text(QStringLiteral("deleteCodeField")), QStringLiteral("123456"));
        QVERIFY(w.click(QStringLiteral("deleteCodeConfirm")));

        QTRY_VERIFY(!w.shown(QStringLiteral("deleteCodeField")));
        // The guest's page differs by more than its card: the account and logout items must go,
        // while usage and settings stay.
        QTRY_VERIFY(w.shown(QStringLiteral("guestProfileCard")));
        QCOMPARE(w.text(QStringLiteral("profileEmail")), QStringLiteral("guest@morvane.example"));
        QVERIFY(!w.shown(QStringLiteral("profileAccountItem")));
        QVERIFY(!w.shown(QStringLiteral("profileLogoutButton")));
        QVERIFY(w.shown(QStringLiteral("profileUsageItem")));
        QVERIFY(w.shown(QStringLiteral("profileSettingsItem")));
        QCOMPARE(f.ui.messages()->text(), QStringLiteral("Account deleted. Guest mode enabled."));
    }

    // Escape closes a sheet; in the password dialog it is "Cancel", and only while nothing runs.
    void escapeClosesSheetsAndIdleDialogs() {
        UiFixture f;
        f.signInAsUser();
        // Holding the answer keeps the dialog in its saving state long enough to press Escape in
        // it.
        f.backend.on("POST", QStringLiteral("/user/change-password"),
                     FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        Window w(f);
        QVERIFY(w.passSplash());
        QVERIFY(w.click(QStringLiteral("bottomNavProfile")));
        QTRY_VERIFY(w.shown(QStringLiteral("profileSubscriptionItem")));
        QVERIFY(w.click(QStringLiteral("profileSubscriptionItem")));
        QTRY_VERIFY(w.shown(QStringLiteral("detailsSheetTitle")));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_COMPARE(f.ui.profile()->sheet(), ProfileScreenState::Sheet::NoSheet);

        f.ui.profile()->changePassword();
        // The field may not exist yet on the first polls, so the null check has to come before the
        // question about its focus.
        QTRY_VERIFY(w.item(QStringLiteral("currentPasswordField")) &&
                    w.item(QStringLiteral("currentPasswordField"))->hasActiveFocus());
        // Return moves on from the current password to the new one and then to its repetition, and
        // in the last field it submits. The two entries of "secret1" must match for the request to
        // go out.
        type(w.window, QStringLiteral("old-pass"));
        QTest::keyClick(w.window, Qt::Key_Return);
        type(w.window, QStringLiteral("secret1"));
        QTest::keyClick(w.window, Qt::Key_Return);
        type(w.window, QStringLiteral("secret1"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_VERIFY(f.ui.profile()->passwordDialog()->saving());
        // Pressed while the save is running, so the dialog must ignore it and still be there on
        // the next line.
        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(f.ui.profile()->passwordDialog());
        // saving() is true before the request reaches the backend. Releasing earlier would find
        // nothing held, and the request arriving later would stay unanswered.
        QTRY_COMPARE(f.backend.heldCount(), 1);
        f.backend.releaseHeld();
        // The successful answer closes the dialog by itself, without another key.
        QTRY_VERIFY(!f.ui.profile()->passwordDialog());
        QCOMPARE(f.ui.messages()->text(), QStringLiteral("Password changed successfully."));

        f.ui.profile()->changePassword();
        QTRY_VERIFY(w.shown(QStringLiteral("currentPasswordField")));
        QCOMPARE(w.text(QStringLiteral("currentPasswordField")), QString()); // a fresh dialog
        QTest::keyClick(w.window, Qt::Key_Escape);
        // Nothing is being saved this time, so the same key now closes the dialog.
        QTRY_VERIFY(!f.ui.profile()->passwordDialog());
    }
};

QTEST_MAIN(ProfileScreenTest)
#include "tst_profile_screen.moc"
