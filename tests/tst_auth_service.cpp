/*
 * Checks AuthService through its whole span: guest and user sign-in, restoring a stored session,
 * background presence and device sync, sign-out, password changes and account deletion. A test
 * prepares the preferences, the secret store and the backend's answers, runs a call, and compares
 * the recorded requests with the stored state. The token belongs in the secret store and the other
 * identity fields in the preferences. Restores and sign-ins leave work running after they return,
 * so its results are awaited with QTRY_COMPARE or waitForBackgroundWork(), and its time-outs need
 * a clock advance.
 */
#include "support/service_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;

class AuthServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;

    // A second client start over the same preferences and secret store.
    std::unique_ptr<AuthService> restart(ApiClient& api) {
        // The new service starts with no identity in memory, so whatever it knows afterwards came
        // from the shared stores or the backend. The fixture's own service stays alive beside it.
        return std::make_unique<AuthService>(api, f->preferences, f->secrets, f->deviceInfo, f->random,
                                             f->logger, f->ads);
    }

private slots:
    void init() { f = std::make_unique<ServiceFixture>(); }
    void cleanup() { f.reset(); }

    void firstStartSignsInAsGuestWithAStableDeviceId() {
        f->backend.on("POST", "/users/guest-login", FakeResponse::json(ServiceFixture::guestAnswer()));
        QSignalSpy changed(&f->auth, &AuthService::authVersionChanged);
        run(f->auth.initGuestLogin());

        const auto logins = f->backend.requestsTo("POST", "/users/guest-login");
        QCOMPARE(logins.size(), 1);
        const Json body = logins[0].json();
        // Comparing the dumped text fixes the order of the keys as well. The counting random
        // source gives the bytes 0 to 15, which become 32 hex digits after "windows:".
        QCOMPARE(
            QString::fromStdString(body.dump()),
            QStringLiteral(R"({"device_id":"windows:000102030405060708090a0b0c0d0e0f",)"
                           R"("device_name":"Windows Device","platform":"android","app_version":"0.1.0"})"));
        QVERIFY(!logins[0].hasHeader("Authorization"));
        QCOMPARE(f->auth.authToken(), QStringLiteral("guest-token-0001"));
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));
        QCOMPARE(changed.size(), 1);
        // The version goes up by one for each new identity, from 0 to 1 here, and the signal is
        // sent once with it.
        QCOMPARE(f->auth.authVersion(), 1);
        // A guest is not reported online.
        QCOMPARE(f->backend.count("POST", "/user/presence"), 0);

        // A later start whose token is gone signs in again with the same device id.
        f->secrets.values.clear();
        auto second = restart(f->api);
        run(second->initGuestLogin());
        QCOMPARE(jsonText(f->backend.requestsTo("POST", "/users/guest-login").last().json().at("device_id")),
                 jsonText(body.at("device_id")));
    }

    // When the host supplies an id, it is trimmed and takes the place of a random one, with its
    // own prefix: "  abc123  " becomes "android:abc123". The device name is trimmed in the same
    // way.
    void nativeDeviceInfoWinsWhenTheHostAnswers() {
        QVariantMap info;
        info.insert("android_id", QStringLiteral("  abc123  "));
        info.insert("device_name", QStringLiteral(" Pixel "));
        f->deviceInfo.answer = info;
        const QString id = run(f->auth.getOrCreateDeviceId());
        QCOMPARE(id, QStringLiteral("android:abc123"));
        QCOMPARE(f->preferences.getString("device_id"), QStringLiteral("android:abc123"));
        const Json body = run(f->auth.deviceBody(id));
        QCOMPARE(jsonText(body.at("device_name")), QStringLiteral("Pixel"));
    }

    void restoreNeedsNoNetwork() {
        f->secrets.values.insert("auth_token", "stored-token-123");
        f->preferences.setString("auth_type", "user");
        f->preferences.setInt("user_id", 7);
        f->preferences.setBool("is_premium", true);
        f->preferences.setString("email", "a@b.c");
        // Every request from this client is refused, so a restore that waited for an answer from
        // the backend could not succeed.
        ApiClient unreachable(QStringLiteral("http://127.0.0.1:1"), f->clock);
        auto auth = restart(unreachable);

        run(auth->initGuestLogin());
        QCOMPARE(auth->authVersion(), 1);
        QCOMPARE(auth->authToken(), QStringLiteral("stored-token-123"));
        QVERIFY(auth->isRegisteredUser());
        QCOMPARE(*auth->currentUser()->id, 7);
        // No provider was stored, so the one that goes with a registered user is filled in.
        QCOMPARE(auth->currentUser()->authProvider, QStringLiteral("password"));
        // The background device sync fails quietly.
        QTRY_COMPARE(f->logger.capturedStartingWith("DEVICE SYNC: failed: ").size(), 1);
    }

    void storedGuestWithIdSyncsTheDeviceButSendsNoPresence() {
        f->secrets.values.insert("auth_token", "stored-guest-token");
        f->preferences.setString("auth_type", "guest");
        f->preferences.setInt("user_id", 9);
        f->backend.on("POST", "/user/device-sync", FakeResponse::json({{"success", true}}));
        run(f->auth.initGuestLogin());
        QTRY_COMPARE(f->backend.count("POST", "/user/device-sync"), 1);
        QCOMPARE(f->backend.requestsTo("POST", "/user/device-sync")[0].header("Authorization"),
                 QByteArray("Bearer stored-guest-token"));
        // A count of zero proves little while a request may still be on its way, so the test first
        // waits until none is in flight.
        QTRY_COMPARE(f->api.requestsInFlight(), 0);
        QCOMPARE(f->backend.count("POST", "/user/presence"), 0);
    }

    // The restore takes the stored session at its word (version 1) and reports it online. The
    // device sync then answers 401, upon which the service reports offline, releases the session,
    // clears the stored user and signs in as guest (version 2).
    void expiredSessionOnDeviceSyncSwitchesToGuest() {
        f->secrets.values.insert("auth_token", "old-user-token");
        f->preferences.setString("auth_type", "user");
        f->preferences.setInt("user_id", 5);
        f->preferences.setString("full_name", "Old Name");
        f->backend.on("POST", "/user/device-sync", FakeResponse::json({{"success", false}}, 401));
        f->backend.on("POST", "/users/guest-login",
                      FakeResponse::json(ServiceFixture::guestAnswer("new-guest-tok")));

        run(f->auth.initGuestLogin());
        // The switch happens in background work after initGuestLogin() has returned, so the new
        // token has to be waited for.
        QTRY_COMPARE(f->auth.authToken(), QStringLiteral("new-guest-tok"));
        QCOMPARE(
            f->logger.capturedStartingWith("DEVICE SYNC: saved session expired; switching to guest").size(),
            1);
        const auto release = f->backend.requestsTo("POST", "/user/logout");
        QCOMPARE(release.size(), 1);
        // The release and the offline report are about the old session, so both must carry its
        // token although a guest token replaces it.
        QCOMPARE(release[0].header("Authorization"), QByteArray("Bearer old-user-token"));
        const auto presence = f->backend.requestsTo("POST", "/user/presence");
        QCOMPARE(presence.size(), 2); // online at restore, offline at sign-out
        QCOMPARE(jsonText(presence[1].json().at("status")), QStringLiteral("offline"));
        QCOMPARE(presence[1].header("Authorization"), QByteArray("Bearer old-user-token"));
        QVERIFY(!f->preferences.contains("user_id"));
        QVERIFY(!f->preferences.contains("full_name"));
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));
        QCOMPARE(f->auth.authVersion(), 2);
    }

    // Work that a restore or a sign-in starts without waiting can be waited for, and each part ends
    // within its own time-out.
    void backgroundIdentityWorkCanBeWaitedFor() {
        f->secrets.values.insert("auth_token", "stored-token-123");
        f->preferences.setString("auth_type", "user");
        f->preferences.setInt("user_id", 7);
        f->backend.on("POST", "/user/device-sync", FakeResponse::silent());
        f->backend.on("POST", "/user/presence", FakeResponse::silent());
        run(f->auth.initGuestLogin());
        auto waiting = start(f->auth.waitForBackgroundWork());
        QTRY_COMPARE(f->backend.count("POST", "/user/device-sync"), 1);
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 1);
        // Presence gives up after 8 s and the device sync after 15 s. The first advance ends only
        // the presence call, so the waiter must still be pending; the further 7 s make 8 + 7 = 15
        // and end the sync too.
        f->clock.advance(8s);
        QTRY_COMPARE(f->logger.capturedStartingWith("PRESENCE: online failed: TimeoutException").size(), 1);
        QVERIFY(!waiting->done);
        f->clock.advance(7s);
        QVERIFY(waiting->wait());
        QCOMPARE(f->logger.capturedStartingWith("DEVICE SYNC: failed: TimeoutException").size(), 1);
        // With no work left the coroutine finishes before its first suspension, so start() already
        // returns a finished task and no event loop is needed.
        QVERIFY(start(f->auth.waitForBackgroundWork())->done); // nothing left: done at once

        // A sign-in's presence "online" is background work too.
        f->signInAsUser();
        // The presence path is still silent, so this waiter hangs on the sign-in's "online"
        // report. The 8 s of that report are enough to end it.
        waiting = start(f->auth.waitForBackgroundWork());
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 2);
        QVERIFY(!waiting->done);
        f->clock.advance(8s);
        QVERIFY(waiting->wait());
    }

    // A 401 that answers the device sync of a session a newer sign-in has replaced signs nobody out.
    void lateExpiryOfAnEarlierSessionKeepsTheNewerSignIn() {
        Gate slowDeviceInfo;
        // Holds back the first answer with the device information. The sync of the old session
        // stops there, before its request is sent, while the later sign-in gets its own answer and
        // can finish.
        f->deviceInfo.holdFirstAnswer = &slowDeviceInfo;
        f->secrets.values.insert("auth_token", "old-user-token");
        f->preferences.setString("auth_type", "user");
        f->preferences.setInt("user_id", 5);
        f->backend.on("POST", "/user/device-sync", FakeResponse::json({{"success", false}}, 401));
        run(f->auth.initGuestLogin()); // the device sync waits for the device information

        f->signInAsUser(42, "newer-user-token");
        // Lets the old sync go on after the newer session is in place. Its request still carries
        // the old token, so the 401 it receives speaks of a session that is no longer the current
        // one.
        slowDeviceInfo.open();
        run(f->auth.waitForBackgroundWork());
        const auto syncs = f->backend.requestsTo("POST", "/user/device-sync");
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(syncs[0].header("Authorization"), QByteArray("Bearer old-user-token"));
        QCOMPARE(f->auth.authToken(), QStringLiteral("newer-user-token"));
        QCOMPARE(*f->auth.currentUser()->id, 42);
        // Neither a release nor a guest sign-in may follow, and the stored user id must remain
        // that of the newer session.
        QCOMPARE(f->backend.count("POST", "/user/logout"), 0);
        QCOMPARE(f->backend.count("POST", "/users/guest-login"), 0);
        QCOMPARE(f->preferences.getInt("user_id"), 42);
        QVERIFY(f->logger.capturedStartingWith("DEVICE SYNC: saved session expired").isEmpty());
    }

    void malformedUserChangesNothing() {
        Json answer = ServiceFixture::userAnswer();
        // The id is sent as text instead of a number. The whole user has to be parsed before
        // anything is stored, or the failure would leave a token behind without a matching user.
        answer["user"]["id"] = "42";
        f->backend.on("POST", "/users/login", FakeResponse::json(answer));
        const QString error = failureOf(f->auth.login("a@b.c", "pw"));
        QVERIFY2(error.startsWith("TypeError"), qPrintable(error));
        QCOMPARE(f->auth.authVersion(), 0);
        QVERIFY(f->auth.authToken().isEmpty());
        QVERIFY(f->secrets.values.isEmpty());
        QVERIFY(!f->preferences.contains("auth_type"));
    }

    void signInStoresTheSessionAndReportsPresence() {
        Json answer = ServiceFixture::userAnswer();
        // A blank name counts as no name. The "Earlier" value set next must be removed, or the
        // name of a previous user would remain with the new session.
        answer["user"]["full_name"] = "   ";
        f->preferences.setString("full_name", "Earlier");
        // Set beforehand so that the check below shows the sign-in clearing it.
        f->ads.planAdsEnabled = true;
        f->backend.on("POST", "/users/login", FakeResponse::json(answer));
        run(f->auth.login("mya@example.com", "pw"));

        QCOMPARE(f->secrets.values.value("auth_token"), QStringLiteral("user-token-0042"));
        QCOMPARE(f->preferences.getString("auth_type"), QStringLiteral("user"));
        QCOMPARE(f->preferences.getInt("user_id"), 42);
        QCOMPARE(f->preferences.getBool("is_premium"), true);
        QVERIFY(!f->preferences.contains("full_name"));
        QVERIFY(!f->ads.planAdsEnabled);
        // login() does not wait for the presence report, so the request may arrive a little later.
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 1);
        QCOMPARE(f->backend.requestsTo("POST", "/user/presence")[0].body,
                 QByteArray(R"({"status":"online"})"));
    }

    void answerWithoutTokenLeadsToGuestOnNextStart() {
        Json answer = ServiceFixture::guestAnswer();
        answer.erase("token");
        f->backend.on("POST", "/users/guest-login", FakeResponse::json(answer));
        run(f->auth.guestLogin());
        QCOMPARE(f->secrets.values.value("auth_token"), QString());
        auto second = restart(f->api);
        run(second->initGuestLogin());
        // One sign-in came from the direct call and one from the restart: a stored session without
        // a token cannot be restored, so the next start asks for a new guest.
        QCOMPARE(f->backend.count("POST", "/users/guest-login"), 2);
    }

    // A token found in the preferences is used for the session, written to the secret store and
    // then removed from the preferences, so that one copy remains.
    void legacyTokenMovesIntoTheSecretStore() {
        f->preferences.setString("auth_token", "legacy-token-777");
        f->preferences.setString("auth_type", "guest");
        run(f->auth.initGuestLogin());
        QCOMPARE(f->auth.authToken(), QStringLiteral("legacy-token-777"));
        QCOMPARE(f->secrets.values.value("auth_token"), QStringLiteral("legacy-token-777"));
        QVERIFY(!f->preferences.contains("auth_token"));
    }

    // Without a secret service the store keeps the token for this run only: the preference copy
    // stays until a later start can store it for good.
    void legacyTokenStaysUntilItIsStoredForGood() {
        f->secrets.durable = false;
        f->preferences.setString("auth_token", "legacy-token-778");
        f->preferences.setString("auth_type", "guest");
        run(f->auth.initGuestLogin());
        // The session works in this run although the store cannot keep the token for good.
        // Removing the preference copy now would lose the token at the next start.
        QCOMPARE(f->auth.authToken(), QStringLiteral("legacy-token-778"));
        QCOMPARE(f->preferences.getString("auth_token"), QStringLiteral("legacy-token-778"));

        f->secrets.values.clear(); // the next run: nothing kept from this one
        f->secrets.durable = true;
        auto second = restart(f->api);
        run(second->initGuestLogin());
        QCOMPARE(second->authToken(), QStringLiteral("legacy-token-778"));
        QCOMPARE(f->secrets.values.value("auth_token"), QStringLiteral("legacy-token-778"));
        QVERIFY(!f->preferences.contains("auth_token"));
    }

    void tokenNeverReachesPreferencesOrLogs() {
        const QString logPath = f->dir.filePath("logs/morvane-vpn.log");
        f->logger.openFile(logPath);
        f->backend.on("POST", "/users/login",
                      FakeResponse::json(ServiceFixture::userAnswer(42, "tok-SECRET-abcdef123456")));
        // A backend that echoes the token into a message must not leak it either.
        f->backend.on(
            "POST", "/user/presence",
            FakeResponse::json({{"success", false}, {"message", "bad tok-SECRET-abcdef123456"}}, 500));
        run(f->auth.login("a@b.c", "pw"));
        // Logs the token on purpose: the logger itself has to mask it, whatever text a caller
        // passes.
        f->logger.log("echo " + f->auth.authToken());
        QFile prefs(f->preferences.filePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The word searched for sits in the middle of the token, so a shortened form that shows
        // just a few characters at either end would still pass.
        QVERIFY(!prefs.readAll().contains("SECRET"));
        QVERIFY(!log.readAll().contains("SECRET"));
        QVERIFY(!f->logger.captured().join('\n').contains("SECRET"));
    }

    void presenceOnlyForRegisteredUsers() {
        // With no identity, and then as a guest, the call completes without sending anything. The
        // sign-in as a user further down sends one "online" itself, so the explicit "offline"
        // makes the count 2.
        run(f->auth.markPresenceOnline()); // no identity
        f->signInAsGuest();
        run(f->auth.markPresenceOnline());
        QCOMPARE(f->backend.count("POST", "/user/presence"), 0);
        f->signInAsUser();
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 1);
        run(f->auth.markPresenceOffline());
        QCOMPARE(f->backend.count("POST", "/user/presence"), 2);
    }

    void presenceFailureIsOnlyLogged() {
        f->signInAsUser();
        // Waits for the sign-in's own report first, so that the silent answer set next meets the
        // offline report.
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 1);
        f->backend.on("POST", "/user/presence", FakeResponse::silent());
        auto pending = start(f->auth.markPresenceOffline());
        QTRY_COMPARE(f->backend.count("POST", "/user/presence"), 2);
        f->clock.advance(8s);
        QVERIFY(pending->wait());
        // The time-out ends up in the log and not in the task. Presence is a side report, so its
        // failure must not break the sign-out or exit that awaits it.
        QVERIFY(!pending->error);
        QCOMPARE(f->logger.capturedStartingWith("PRESENCE: offline failed: TimeoutException").size(), 1);
    }

    // The old identity is dropped before the guest sign-in is tried, so when that fails the client
    // has no identity at all. No new one was set, so the version signal stays silent, and the
    // device id is kept for the next try.
    void failedGuestSignInDuringLogoutLeavesNoIdentity() {
        f->signInAsUser();
        f->backend.on("POST", "/users/guest-login",
                      FakeResponse::json({{"success", false}, {"message", "Too many devices"}}, 429));
        QSignalSpy changed(&f->auth, &AuthService::authVersionChanged);
        QCOMPARE(failureOf(f->auth.logoutToGuest()), QStringLiteral("Too many devices"));
        QVERIFY(!f->auth.currentUser());
        QVERIFY(f->auth.authToken().isEmpty());
        QCOMPARE(changed.size(), 0);
        QVERIFY(f->preferences.contains("device_id"));
    }

    // A body that is not JSON fails with the format error even though the status is 500. A proper
    // JSON refusal without a message gives the default text of the call instead.
    void htmlErrorPageFailsSignInWithTheFormatError() {
        f->backend.on("POST", "/users/login", FakeResponse::text("<html>oops</html>", 500));
        const QString error = failureOf(f->auth.login("a@b.c", "pw"));
        QVERIFY2(error.startsWith("JSON format error"), qPrintable(error));
        f->backend.on("POST", "/users/login", FakeResponse::json({{"success", false}}, 401));
        QCOMPARE(failureOf(f->auth.login("a@b.c", "pw")), QStringLiteral("Login failed"));
    }

    void registerAcceptsCreated() {
        // Status 201 must count as success just like 200.
        f->backend.on("POST", "/users/register", FakeResponse::json(ServiceFixture::userAnswer(), 201));
        run(f->auth.registerUser("n@b.c", "New Name", "pw"));
        QVERIFY(f->auth.isRegisteredUser());
        const Json body = f->backend.requestsTo("POST", "/users/register")[0].json();
        QStringList keys;
        for (const auto& [name, value] : body.items())
            keys << QString::fromStdString(name);
        // The fields of the form come first and the device fields are appended after them, in the
        // order of insertion.
        QCOMPARE(keys, QStringList({"email", "password", "full_name", "device_id", "device_name", "platform",
                                    "app_version"}));
    }

    void googleLoginAlwaysFailsWithoutARequest() {
        QCOMPARE(failureOf(f->auth.googleLogin()),
                 QStringLiteral("Google login is not available in the Windows build yet."));
        QVERIFY(f->backend.requests().isEmpty());
    }

    // Spaces around an address or a code come from typing or pasting and are removed. Spaces in a
    // password may be meant, so " new pw " is sent unchanged.
    void passwordResetTrimsEmailAndCodeButNotThePassword() {
        for (const char* path :
             {"/users/forgot-password", "/users/verify-reset-otp", "/users/reset-password"})
            f->backend.on("POST", path, FakeResponse::json({{"success", true}}));
        run(f->auth.requestPasswordReset(" a@b.c "));
        run(f->auth.verifyPasswordResetOtp(" a@b.c ", " 123456 "));
        run(f->auth.resetPassword(" a@b.c ", " 123456 ", " new pw "));
        QCOMPARE(f->backend.requestsTo("POST", "/users/reset-password")[0].body,
                 QByteArray(R"({"email":"a@b.c","code":"123456","password":" new pw "})"));

        // A list is valid JSON but holds no success field, so the call fails with its own default
        // text. Text that is not JSON at all, as further down, gives the format error even with
        // status 200.
        f->backend.on("POST", "/users/verify-reset-otp", FakeResponse::json(Json::array(), 200));
        QCOMPARE(failureOf(f->auth.verifyPasswordResetOtp("a@b.c", "1")),
                 QStringLiteral("Failed to verify reset code"));
        f->backend.on("POST", "/users/forgot-password", FakeResponse::text("not json", 200));
        QVERIFY(failureOf(f->auth.requestPasswordReset("a@b.c")).startsWith("JSON format error"));
    }

    // A message with visible text wins and is trimmed. Without one, 401 and 403 give the text
    // about the session or the current password, and other statuses the general text. Unlike
    // sign-in, an HTML page does not lead to a format error here. An empty expectation means the
    // change succeeded.
    void changePasswordTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401 without message") << 401 << QByteArray(R"({"success":false})")
                                             << "Session expired or current password is incorrect.";
        QTest::newRow("403 without message")
            << 403 << QByteArray("<html>") << "Session expired or current password is incorrect.";
        QTest::newRow("500 blank message")
            << 500 << QByteArray(R"({"message":"   "})") << "Failed to change password. Please try again.";
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>")
                                   << "Failed to change password. Please try again.";
        QTest::newRow("backend message")
            << 400 << QByteArray(R"({"message":"  Too short  "})") << "Too short";
        // The status alone is not enough: an empty 204 body has no "success": true, so it counts
        // as a failure.
        QTest::newRow("204 without success")
            << 204 << QByteArray() << "Failed to change password. Please try again.";
        QTest::newRow("201 with success") << 201 << QByteArray(R"({"success":true})") << "";
    }
    void changePasswordTexts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        f->signInAsUser();
        // Set after the sign-in, so that the one recorded request below comes from the password
        // change and carries that session's token.
        f->backend.on("POST", "/user/change-password", FakeResponse::text(body, status, "application/json"));
        QCOMPARE(failureOf(f->auth.changePassword("old", "new")), expected);
        const auto sent = f->backend.requestsTo("POST", "/user/change-password");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer user-token-0042"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    }

    void changePasswordNeedsAPasswordAccount() {
        // Nobody is signed in yet, so the call is refused before any request is made.
        QCOMPARE(failureOf(f->auth.changePassword("a", "b")),
                 QStringLiteral("Login is required to change password"));
        Json answer = ServiceFixture::userAnswer();
        // The odd letter case checks that the provider is compared without regard to case.
        answer["user"]["auth_provider"] = "GooGle";
        f->backend.on("POST", "/users/login", FakeResponse::json(answer));
        run(f->auth.login("a@b.c", "pw"));
        QVERIFY(f->auth.currentUser()->isGoogleAccount());
        QCOMPARE(failureOf(f->auth.changePassword("a", "b")),
                 QStringLiteral(
                     "This account uses Google sign-in. Manage the password from your Google Account."));
        QCOMPARE(f->backend.count("POST", "/user/change-password"), 0);
    }

    void accountDeletion() {
        f->signInAsGuest();
        // A guest has no account to delete and is refused locally, as the zero count below
        // confirms.
        QCOMPARE(failureOf(f->auth.requestAccountDeleteOtp()),
                 QStringLiteral("Login is required to delete an account"));
        QCOMPARE(f->backend.count("POST", "/user/request-account-delete-otp"), 0);

        f->signInAsUser();
        f->backend.on("POST", "/user/request-account-delete-otp", FakeResponse::json({{"success", true}}));
        QCOMPARE(failureOf(f->auth.requestAccountDeleteOtp()), QString());
        // The code request has no body; the bearer token is what can tell the backend whose
        // account is meant.
        QCOMPARE(f->backend.requestsTo("POST", "/user/request-account-delete-otp")[0].body, QByteArray());

        // Another 401 keeps the session and shows the backend's text.
        f->backend.on("POST", "/user/confirm-account-delete",
                      FakeResponse::json({{"success", false}, {"message", "Wrong code"}}, 401));
        // "Wrong code" comes with a 401 as well, so the status alone must not end the session. The
        // code is trimmed before it is sent.
        QCOMPARE(failureOf(f->auth.deleteAccountWithOtp(" 123456 ")), QStringLiteral("Wrong code"));
        QVERIFY(f->auth.isRegisteredUser());
        QCOMPARE(f->backend.requestsTo("POST", "/user/confirm-account-delete")[0].body,
                 QByteArray(R"({"code":"123456"})"));

        // "session expired" counts as gone: a guest session follows, without release or offline report.
        const int presenceBefore = f->backend.count("POST", "/user/presence");
        f->backend.on("POST", "/user/confirm-account-delete",
                      FakeResponse::json({{"success", false}, {"message", "Session Expired"}}, 401));
        f->backend.on("POST", "/users/guest-login",
                      FakeResponse::json(ServiceFixture::guestAnswer("after-delete-1")));
        // The account counts as deleted here, so the call succeeds although the backend answered
        // 401. The text is matched without regard to case.
        QCOMPARE(failureOf(f->auth.deleteAccountWithOtp("123456")), QString());
        QCOMPARE(f->auth.authToken(), QStringLiteral("after-delete-1"));
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));
        QCOMPARE(f->backend.count("POST", "/user/logout"), 0);
        QCOMPARE(f->backend.count("POST", "/user/presence"), presenceBefore);
    }

    // The reason may stand under "error" instead of "message". The caller still gets a failure,
    // since no code was sent, but by then the guest session is in place.
    void suspendedAccountOnCodeRequestSignsOut() {
        f->signInAsUser();
        f->backend.on("POST", "/user/request-account-delete-otp",
                      FakeResponse::json({{"success", false}, {"error", "Account SUSPENDED"}}, 403));
        f->backend.on("POST", "/users/guest-login", FakeResponse::json(ServiceFixture::guestAnswer()));
        QCOMPARE(failureOf(f->auth.requestAccountDeleteOtp()),
                 QStringLiteral("This account is no longer active. Please sign in again."));
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));
    }

    // Both the status and the text count. "Account Suspended" ends the session with 403 but not
    // with 400, and a 401 needs a telling text such as "Authentication required" or "deleted", in
    // any letter case.
    void deletedOrInvalidAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expected");
        QTest::newRow("403 suspended") << 403 << R"({"message":"Account Suspended"})" << true;
        QTest::newRow("400 suspended") << 400 << R"({"message":"Account Suspended"})" << false;
        QTest::newRow("401 error key") << 401 << R"({"error":"Authentication required"})" << true;
        QTest::newRow("401 deleted") << 401 << R"({"message":"user was DELETED"})" << true;
        QTest::newRow("401 other") << 401 << R"({"message":"wrong code"})" << false;
        // A 401 with no text gives no reason to treat the account as gone, so the session is kept.
        QTest::newRow("401 nothing") << 401 << R"({})" << false;
    }
    void deletedOrInvalidAccount() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, expected);
        QCOMPARE(AuthService::isDeletedOrInvalidAccountResponse(status, ApiClient::decodeApiObject(body)),
                 expected);
    }

    // A missing type follows from the id: none means guest, an id means user, and the provider
    // follows from the type. The number 1 counts as premium but the text "true" does not. A
    // numeric guest id becomes text, and an id with a fraction, such as 1.5, is refused, not
    // rounded.
    void authUserDefaults() {
        const AuthUser guest = AuthUser::fromJson(Json::object());
        QCOMPARE(guest.type, QStringLiteral("guest"));
        QCOMPARE(guest.authProvider, QStringLiteral("guest"));
        const AuthUser user = AuthUser::fromJson(Json{{"id", 3}, {"is_premium", 1}, {"guest_id", 12}});
        QCOMPARE(user.type, QStringLiteral("user"));
        QCOMPARE(user.authProvider, QStringLiteral("password"));
        QVERIFY(user.isPremium);
        QCOMPARE(*user.guestId, QStringLiteral("12"));
        QVERIFY(!AuthUser::fromJson(Json{{"is_premium", "true"}}).isPremium);
        QVERIFY_THROWS_EXCEPTION(Error, AuthUser::fromJson(Json{{"id", 1.5}}));
    }
};

QTEST_GUILESS_MAIN(AuthServiceTest)
#include "tst_auth_service.moc"
