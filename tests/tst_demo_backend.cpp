/*
 * Runs the client's real services against the demo service and checks both ends: what the services
 * return or fail with, and what the demo writes to its log. A call goes from a service through
 * ApiClient over loopback HTTP to the demo, and AuthService holds the token that the later calls
 * need, so a test signs in first. Both sides share one fake clock, so advancing it ages codes and
 * sessions without waiting. Codes that a real service would mail are read from the demo's log
 * lines. Two further tests start the demo as a program of its own and read its output.
 */
#include "core/logger.h"
#include "demo_backend.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/app_settings_service.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "services/plan_service.h"
#include "services/server_repository.h"
#include "services/session_service.h"
#include "services/singbox_config_builder.h"
#include "support/doubles.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

using namespace morvane;
using namespace morvane::test;

namespace {

// Used for the in-process demo and, as an argument, for the demo program, so the same sign-in
// works with both.
const QString kDemoPassword = QStringLiteral("demo-pass-2468");
constexpr qint64 kMiB = 1024 * 1024;

// The real client services against the demo service, in-process on a free loopback port.
struct DemoFixture {
    QTemporaryDir dir;
    FakeClock clock;
    demo::DemoBackend demo;
    QStringList demoLog;
    // This initializer also starts the demo. It must stand after demo and demoLog, which
    // startDemo() uses, and before api, which is built from the address. Members are destroyed in
    // reverse order, so the client services go before the demo they talk to.
    QString baseUrl = startDemo();
    Logger logger{clock};
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    MemorySecretStore secrets;
    FakeDeviceInfoChannel deviceInfo;
    CountingRandomSource random;
    AdsState ads;
    ApiClient api{baseUrl, clock};
    AuthService auth{api, preferences, secrets, deviceInfo, random, logger, ads};
    PlanService plans{api, clock, logger, auth, ads};

    // Only demo takes the options; the other members use their initializers above. Capture is
    // switched on last, once the members are built.
    explicit DemoFixture(demo::DemoOptions options = withPassword()) : demo(clock, std::move(options)) {
        logger.setCapture(true);
    }

    // Gives the demo account a password the tests know. A test that passes its own options without
    // one cannot sign in to that account with kDemoPassword.
    static demo::DemoOptions withPassword() {
        demo::DemoOptions options;
        options.demoPassword = kDemoPassword;
        return options;
    }

    QString startDemo() {
        // Connected before start(), so that lines logged while starting are kept as well. The
        // address is read only after start(), when the port has been chosen.
        QObject::connect(&demo, &demo::DemoBackend::logLine, &demo,
                         [this](const QString& line) { demoLog.append(line); });
        demo.start();
        return demo.baseUrl();
    }

    // A raw call, for what the client services do not expose.
    ApiResponse call(const QByteArray& method, const QString& path, const QString& token = {},
                     std::optional<Json> body = std::nullopt) {
        ApiRequest request;
        request.method = method;
        request.path = path;
        // The header form follows from the body: a call without one, such as a GET, goes out as
        // BearerOnly. The token may be empty, which the refusal tests rely on.
        request.headers = body ? HeaderForm::JsonBearer : HeaderForm::BearerOnly;
        request.bearerToken = token;
        request.body = std::move(body);
        return run(api.send(request));
    }
    PlanStatus plan() { return run(plans.getPlanStatus(true)); }

    // The last code the demo "mailed" for this purpose ("password reset", "account deletion").
    QString mailedCode(const QString& purpose, const QString& email) const {
        const QRegularExpression pattern(
            QRegularExpression::escape(purpose + QStringLiteral(" code for ") + email) +
            QStringLiteral(R"(: (\d{6}))"));
        // Searches from the newest line back, because a test may ask for a second code for the
        // same address and needs the later one.
        for (auto it = demoLog.crbegin(); it != demoLog.crend(); ++it)
            if (const auto match = pattern.match(*it); match.hasMatch())
                return match.captured(1);
        // An empty result means that no code was logged, which is what the test expects for an
        // unknown address.
        return {};
    }
    bool demoLogged(const QString& text) const {
        return std::any_of(demoLog.cbegin(), demoLog.cend(),
                           [&](const QString& l) { return l.contains(text); });
    }
};

// Without the variable this is an empty path, and the tests that start the program fail at their
// first check of the process.
QString demoExecutable() {
    return qEnvironmentVariable("MORVANE_DEMO_BINARY");
}

} // namespace

class DemoBackendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoFixture> f;

private slots:
    // Each test, and each data row, gets a new demo, folder and set of accounts, so a changed
    // password or used-up data cannot leak into the next. The fixture is held by pointer so that a
    // test can also replace it midway.
    void init() { f = std::make_unique<DemoFixture>(); }
    void cleanup() { f.reset(); }

    void guestSignInGetsAnUnpaidPlanThatCannotOpenASession() {
        run(f->auth.initGuestLogin());
        QVERIFY(f->auth.hasAuthToken());
        QCOMPARE(f->auth.currentUser()->type, QStringLiteral("guest"));
        QVERIFY(f->auth.currentUser()->guestId.has_value());
        QVERIFY(!f->auth.isRegisteredUser());
        QCOMPARE(f->plan().planCode, QStringLiteral("guest"));

        SessionService sessions(f->api, f->auth, f->clock, f->logger);
        // A refused start comes back as an empty optional without a reason, so the 403 is looked
        // for in the log.
        QVERIFY(!run(sessions.startSession(1, QStringLiteral("vless"), 443)).has_value());
        QVERIFY(f->logger.captured().join('\n').contains(QStringLiteral("SESSION START: failed 403")));

        // The same device signs in as the same guest again.
        const auto guestId = f->auth.currentUser()->guestId;
        run(f->auth.logoutToGuest());
        QCOMPARE(f->auth.currentUser()->guestId, guestId);
    }

    void demoAccountSignsInWithAPaidPlanAndPerConnectionLimits() {
        QCOMPARE(failureOf(f->auth.login(demo::kDemoEmail, QStringLiteral("not-the-password"))),
                 QStringLiteral("Invalid email or password"));

        run(f->auth.login(demo::kDemoEmail, kDemoPassword));
        QVERIFY(f->auth.isRegisteredUser());
        QVERIFY(f->auth.currentUser()->isPremium);
        QCOMPARE(f->auth.currentUser()->email, demo::kDemoEmail);
        // The presence report may reach the demo after login() has returned, so its log line is
        // polled for.
        QTRY_VERIFY(f->demoLogged(QStringLiteral("demo@example.com is online")));

        const PlanStatus plan = f->plan();
        QCOMPARE(plan.planCode, QStringLiteral("pro"));
        QVERIFY(plan.canConnect);
        // With value_or(-1), a limit missing from the answer fails as a plain mismatch instead of
        // reading an empty optional.
        QCOMPARE(plan.sessionLimitMinutes.value_or(-1), qint64(60));
        QCOMPARE(plan.sessionDataLimitMb.value_or(-1), qint64(2048));
        QVERIFY(plan.dataLimitMb && plan.dataRemainingMb);
        // Compares the figures with each other because the account may start with some data
        // already used.
        QCOMPARE(*plan.dataRemainingMb, *plan.dataLimitMb - plan.dataUsedMb);
        QCOMPARE(plan.devicesUsed, qint64(1));
        QVERIFY(!plan.adsEnabled);
    }

    void registrationSignsInAndTheAccountSignsInAgainLater() {
        run(f->auth.registerUser(QStringLiteral("new@example.com"), QStringLiteral("New Person"),
                                 QStringLiteral("long-enough-1")));
        QVERIFY(f->auth.isRegisteredUser());
        // Kept to show that the later sign-in finds this same account and does not make a new one.
        const qint64 id = *f->auth.currentUser()->id;
        QCOMPARE(f->plan().planCode, QStringLiteral("free"));

        run(f->auth.logoutToGuest());
        QVERIFY(!f->auth.isRegisteredUser());
        // The address is in another case than at registration: the lookup must ignore case.
        run(f->auth.login(QStringLiteral("NEW@example.com"), QStringLiteral("long-enough-1")));
        QCOMPARE(*f->auth.currentUser()->id, id);
        QCOMPARE(f->auth.currentUser()->fullName, QStringLiteral("New Person"));
    }

    void registrationRefusals_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule and keeps the other fields valid, so the message can only come
        // from that rule.
        QTest::newRow("taken, any case") << "Demo@Example.com"
                                         << "Someone"
                                         << "long-enough-1"
                                         << "An account with this email already exists";
        QTest::newRow("not an e-mail") << "someone.example.com"
                                       << "Someone"
                                       << "long-enough-1"
                                       << "Please enter a valid email address";
        // The name is two spaces, which a bare check for an empty string would let through.
        QTest::newRow("blank name") << "a@example.com"
                                    << "  "
                                    << "long-enough-1"
                                    << "Full name is required";
        QTest::newRow("short password") << "a@example.com"
                                        << "Someone"
                                        << "short"
                                        << "Password must be at least 8 characters";
    }
    void registrationRefusals() {
        QFETCH(QString, email);
        QFETCH(QString, fullName);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(failureOf(f->auth.registerUser(email, fullName, password)), message);
        // A refused registration leaves the client signed out, without even a guest token.
        QVERIFY(!f->auth.hasAuthToken());
    }

    void passwordResetWithTheLoggedCodeSignsOutOldSessions() {
        run(f->auth.login(demo::kDemoEmail, kDemoPassword));
        // Saved now because the client's own token may change; the raw call below needs this one
        // to show that the reset ended its session.
        const QString oldToken = f->auth.authToken();

        // An unknown address gets the same answer and no code.
        run(f->auth.requestPasswordReset(QStringLiteral("nobody@example.com")));
        QVERIFY(
            f->mailedCode(QStringLiteral("password reset"), QStringLiteral("nobody@example.com")).isEmpty());

        run(f->auth.requestPasswordReset(demo::kDemoEmail));
        const QString code = f->mailedCode(QStringLiteral("password reset"), demo::kDemoEmail);
        // Also catches a missing code, since mailedCode() then returns an empty string.
        QCOMPARE(code.size(), 6);
        // The wrong code must differ from the real one, whatever that is: "000000" normally, and
        // "111111" if the real code happens to be "000000".
        const QString wrong =
            code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QCOMPARE(failureOf(f->auth.verifyPasswordResetOtp(demo::kDemoEmail, wrong)),
                 QStringLiteral("Invalid or expired code"));
        // Checking a code does not use it up: the reset on the next line still needs it. Only the
        // reset spends it.
        run(f->auth.verifyPasswordResetOtp(demo::kDemoEmail, code));
        run(f->auth.resetPassword(demo::kDemoEmail, code, QStringLiteral("brand-new-pass")));
        // A code works once.
        QCOMPARE(failureOf(f->auth.resetPassword(demo::kDemoEmail, code, QStringLiteral("another-pass"))),
                 QStringLiteral("Invalid or expired code"));

        QCOMPARE(f->call("GET", QStringLiteral("/user/plan-status"), oldToken).status, 401);
        QCOMPARE(failureOf(f->auth.login(demo::kDemoEmail, kDemoPassword)),
                 QStringLiteral("Invalid email or password"));
        run(f->auth.login(demo::kDemoEmail, QStringLiteral("brand-new-pass")));
        QVERIFY(f->auth.isRegisteredUser());
    }

    void resetCodesAllowFewGuessesAndExpire() {
        run(f->auth.requestPasswordReset(demo::kDemoEmail));
        QString code = f->mailedCode(QStringLiteral("password reset"), demo::kDemoEmail);
        const QString wrong =
            code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // Five wrong guesses use the code up. The right one is then refused as the sixth try, in
        // the same words as a wrong one.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!failureOf(f->auth.verifyPasswordResetOtp(demo::kDemoEmail, wrong)).isEmpty());
        QCOMPARE(failureOf(f->auth.verifyPasswordResetOtp(demo::kDemoEmail, code)),
                 QStringLiteral("Invalid or expired code"));

        // A new request gives a new code with its own guesses, so only its age can be the reason
        // for the refusal below. At ten minutes old it is already expired.
        run(f->auth.requestPasswordReset(demo::kDemoEmail));
        code = f->mailedCode(QStringLiteral("password reset"), demo::kDemoEmail);
        f->clock.advance(std::chrono::minutes(10));
        QCOMPARE(failureOf(f->auth.verifyPasswordResetOtp(demo::kDemoEmail, code)),
                 QStringLiteral("Invalid or expired code"));
    }

    void changePasswordKeepsTheSessionAndDeletionByCodeEndsTheAccount() {
        const QString email = QStringLiteral("leaving@example.com");
        run(f->auth.registerUser(email, QStringLiteral("Leaving Soon"), QStringLiteral("first-password")));

        // The refused change must leave the password alone: the next call still gives
        // "first-password" as the current one.
        QCOMPARE(failureOf(
                     f->auth.changePassword(QStringLiteral("wrong-password"), QStringLiteral("second-pass"))),
                 QStringLiteral("Current password is incorrect"));
        run(f->auth.changePassword(QStringLiteral("first-password"), QStringLiteral("second-pass")));
        QCOMPARE(f->plan().planCode, QStringLiteral("free")); // same token still works

        run(f->auth.requestAccountDeleteOtp());
        const QString code = f->mailedCode(QStringLiteral("account deletion"), email);
        QCOMPARE(code.size(), 6);
        run(f->auth.deleteAccountWithOtp(code));
        QVERIFY(f->auth.hasAuthToken());
        QVERIFY(!f->auth.isRegisteredUser()); // a fresh guest session
        // Uses the newest password, so the refusal shows that the account is gone and not that the
        // password is out of date.
        QCOMPARE(failureOf(f->auth.login(email, QStringLiteral("second-pass"))),
                 QStringLiteral("Invalid email or password"));
    }

    void catalogueOffersReachableLoopbackRealityEndpointsAcrossRegions() {
        ServerRepository repository(f->api, f->clock, f->logger);
        const QList<VpnServer> servers = run(repository.getServers(true));
        QSet<QString> countries;
        // Gathered over the whole catalogue: at least one server must be unavailable and one
        // endpoint inactive, though no particular one is expected.
        bool someServerUnavailable = false;
        bool someEndpointInactive = false;
        for (const VpnServer& server : servers) {
            countries.insert(server.country);
            someServerUnavailable |= server.status != QLatin1String("ACTIVE");
            QVERIFY(!server.endpoints.isEmpty());
            for (const VpnEndpoint& endpoint : server.endpoints) {
                someEndpointInactive |= !endpoint.isActive;
                QCOMPARE(endpoint.host, QStringLiteral("127.0.0.1"));
                QCOMPARE(endpoint.protocol, QStringLiteral("vless"));
                QCOMPARE(endpoint.security, QStringLiteral("reality"));
                // QUuid::fromString() gives a null id for malformed text, so this checks the form
                // and not just the presence.
                QVERIFY(endpoint.uuid && !QUuid::fromString(*endpoint.uuid).isNull());
                QVERIFY(endpoint.publicKey && endpoint.shortId);
                // A REALITY public key is an X25519 key of 32 bytes in URL-safe Base64. With the
                // abort option, a bad character gives an empty array, so the size check fails
                // instead of passing on a partly decoded key.
                const QByteArray key = QByteArray::fromBase64(endpoint.publicKey->toLatin1(),
                                                              QByteArray::Base64UrlEncoding |
                                                                  QByteArray::AbortOnBase64DecodingErrors);
                QCOMPARE(key.size(), 32);

                // The engine writes a tunnel configuration from it.
                const Json document = parseJson(
                    SingboxConfigBuilder::buildVlessRealityConfig(endpoint.toConfigMap(), f->logger));
                // The proxy is expected as the first outbound. Its port is compared as text, since
                // jsonText() gives a string.
                const Json& proxy = document.at("outbounds").at(0);
                QCOMPARE(jsonText(proxy.at("server_port")), QString::number(endpoint.port));
                QCOMPARE(jsonText(proxy.at("tls").at("reality").at("public_key")), *endpoint.publicKey);

                // Endpoints marked inactive must accept a connection too. The system completes a
                // TCP connect to a listening port by itself, so this does not wait for the demo to
                // process anything.
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, quint16(endpoint.port));
                QVERIFY2(socket.waitForConnected(5000), qPrintable(socket.errorString()));
            }
        }
        QVERIFY(countries.size() >= 5);
        QVERIFY(someServerUnavailable);
        QVERIFY(someEndpointInactive);
    }

    void sessionsAccountUsagePerSessionAndPerAccount() {
        run(f->auth.login(demo::kDemoEmail, kDemoPassword));
        // The account's total is not assumed to be zero, so later checks are relative to this
        // figure.
        const qint64 usedBefore = f->plan().dataUsedMb;
        SessionService sessions(f->api, f->auth, f->clock, f->logger);

        QVERIFY(!run(sessions.startSession(6, QStringLiteral("vless"), 443)).has_value()); // in maintenance
        const auto id = run(sessions.startSession(3, QStringLiteral("vless"), 443));
        QVERIFY(id.has_value());

        // The byte counts are running totals and the sixth value is what is new since the last
        // report. First 2 + 1 = 3 MiB, all of it new; then 4 + 1 = 5 MiB, of which 2 MiB is new.
        // The account must gain 3 + 2 = 5 MiB, not 3 + 5.
        QVERIFY(run(sessions.sendUsage({*id, 3, 2 * kMiB, kMiB, 3 * kMiB, 3 * kMiB, 30})));
        QVERIFY(run(sessions.sendUsage({*id, 3, 4 * kMiB, kMiB, 5 * kMiB, 2 * kMiB, 60})));
        // Both reports log such a line; the last belongs to the second report, whose new part is 2
        // * 1024 * 1024 = 2097152 bytes.
        const QString usageLine =
            f->logger.capturedStartingWith(QStringLiteral("SESSION USAGE: response ok")).last();
        QVERIFY2(usageLine.contains(QStringLiteral("deltaBytesAccepted=2097152 deltaMb=2")),
                 qPrintable(usageLine));
        QVERIFY2(usageLine.contains(QStringLiteral("dataUsedBytes=%1").arg((usedBefore + 5) * kMiB)),
                 qPrintable(usageLine));

        // Of the 60 minutes a session may last, 50 must be left. The 30 and 60 in the reports
        // above do not move the clock.
        f->clock.advance(std::chrono::minutes(10));
        PlanStatus plan = f->plan();
        QCOMPARE(plan.dataUsedMb, usedBefore + 5);
        QCOMPARE(plan.sessionDataUsedMb.value_or(-1), qint64(5));
        QCOMPARE(plan.sessionDataRemainingMb.value_or(-1), qint64(2048 - 5));
        QCOMPARE(plan.sessionRemainingMinutes.value_or(-1), qint64(50));

        QVERIFY(run(sessions.endSession(*id, QStringLiteral("user_disconnect"))));
        QVERIFY(f->demoLogged(
            QStringLiteral("session %1 ended: user_disconnect, %2 bytes").arg(*id).arg(5 * kMiB)));
        // A report after the end is refused and must not count: the account's total checked below
        // is still only 5 MB higher.
        QVERIFY(!run(sessions.sendUsage({*id, 3, 6 * kMiB, kMiB, 7 * kMiB, 2 * kMiB, 90}))); // ended
        QVERIFY(run(sessions.endSession(*id, QStringLiteral("user_disconnect")))); // a retry is fine
        // With no session open, the session's figure falls back to 0, while the account keeps what
        // was used.
        plan = f->plan();
        QCOMPARE(plan.sessionDataUsedMb.value_or(-1), qint64(0));
        QCOMPARE(plan.dataUsedMb, usedBefore + 5);
    }

    void notificationsCountUnreadAndMarkRead() {
        run(f->auth.login(demo::kDemoEmail, kDemoPassword));
        NotificationService notifications(f->api, f->auth, f->preferences, f->clock, f->logger);

        const QList<AppNotification> list = run(notifications.getNotifications());
        QStringList keys;
        for (const AppNotification& n : list)
            keys.append(n.readKey());
        // Premium broadcasts (not the one for free users) and the account's own, newest first.
        QCOMPARE(keys, QStringList({"user:102", "broadcast:3", "broadcast:1", "user:101"}));
        QCOMPARE(run(notifications.getUnreadCount()), 3); // two broadcasts and one unread of the account's

        run(notifications.markAllRead(list));
        QCOMPARE(run(notifications.getUnreadCount()), 0);
        // Asks the demo directly, past NotificationService, to show that the read marks reached
        // the service and not only the client.
        const ApiResponse count =
            f->call("GET", QStringLiteral("/user/notifications/unread-count"), f->auth.authToken());
        QCOMPARE(jsonText(ApiClient::decodeStrict(count.body).at("unread_count")), QStringLiteral("0"));

        // Another account cannot touch these.
        run(f->auth.registerUser(QStringLiteral("other@example.com"), QStringLiteral("Other"),
                                 QStringLiteral("long-enough-1")));
        // Registering signed the client in as the new account, so this token is not that of the
        // owner of notification 102.
        QCOMPARE(f->call("PATCH", QStringLiteral("/user/notifications/102/read"), f->auth.authToken()).status,
                 404);
    }

    void bearerEndpointsRefuseMissingAndUnknownTokens_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        const QList<QPair<QByteArray, QString>> endpoints = {
            {"GET", "/user/plan-status"},
            {"GET", "/user/notifications"},
            {"GET", "/user/notifications/unread-count"},
            {"PATCH", "/user/notifications/101/read"},
            {"POST", "/user/device-sync"},
            {"POST", "/user/presence"},
            {"POST", "/user/logout"},
            {"POST", "/user/change-password"},
            {"POST", "/user/request-account-delete-otp"},
            {"POST", "/user/confirm-account-delete"},
        };
        // Two rows for each of the ten endpoints, twenty in all. The method and path in the row
        // name tell which one failed.
        for (const auto& [method, path] : endpoints) {
            QTest::addRow("%s %s, no token", method.constData(), qPrintable(path))
                << method << path << QString();
            QTest::addRow("%s %s, unknown token", method.constData(), qPrintable(path))
                << method << path << QStringLiteral("not-a-token");
        }
    }
    void bearerEndpointsRefuseMissingAndUnknownTokens() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        // One body serves the POST endpoints alike. It holds no passwords or code, yet
        // change-password must still answer 401 and not complain about the fields: the token is
        // checked first.
        const std::optional<Json> body =
            method == "POST" ? std::optional<Json>(Json{{"device_id", "d"}, {"status", "online"}})
                             : std::nullopt;
        const ApiResponse r = f->call(method, path, token, body);
        QCOMPARE(r.status, 401);
        const Json answer = ApiClient::decodeStrict(r.body);
        QCOMPARE(jsonText(answer.at("success")), QStringLiteral("false"));
        QVERIFY(!jsonText(answer.at("message")).isEmpty());
    }

    // The request log shows the path as it came, markers and all.
    void requestLogShowsOutsideTextAsItIs() {
        // The markers would show a log line built with chained QString::arg() calls. With "%1 %2
        // %3", once the path is in, the next arg() fills the lowest marker, which is now the one
        // inside the path, and the log would read "/edge404node%2".
        QCOMPARE(f->call("GET", QStringLiteral("/edge%1node%2")).status, 404);
        QVERIFY2(f->demoLogged(QStringLiteral("GET /edge%1node%2 404")), qPrintable(f->demoLog.join('\n')));
    }

    void settingsGatesFollowTheOptionsAndTheProbeAnswers204() {
        // The temporary service lives until the end of the full statement, so it is still there
        // while run() waits for its answer.
        AppSettings settings = run(AppSettingsService(f->api, f->clock, f->ads).fetchSettings(true));
        QVERIFY(!settings.adsEnabled);
        QVERIFY(!settings.androidMaintenanceEnabled);
        QVERIFY(!settings.androidForceUpdateEnabled);

        demo::DemoOptions gated;
        gated.maintenance = true;
        gated.forceUpdate = true;
        // The new fixture is built before the old one is destroyed, so two demos run for a moment;
        // each needs its own port and folder.
        f = std::make_unique<DemoFixture>(gated);
        settings = run(AppSettingsService(f->api, f->clock, f->ads).fetchSettings(true));
        QVERIFY(settings.androidMaintenanceEnabled);
        QVERIFY(!settings.androidMaintenanceMessage.isEmpty());
        QVERIFY(settings.androidForceUpdateEnabled);
        // The required version must be above this build's own number, or the forced update would
        // not apply to it.
        QVERIFY(settings.androidMinVersionCode > PackageInfo::current().buildNumber.toLongLong());

        const ApiResponse probe = f->call("GET", QStringLiteral("/generate_204"));
        QCOMPARE(probe.status, 204);
        QVERIFY(probe.body.isEmpty());
    }

    void listeningOnAnythingButLoopbackIsRefused() {
        demo::DemoBackend exposed(f->clock);
        QVERIFY_THROWS_EXCEPTION(Error, exposed.start(0, QHostAddress(QHostAddress::AnyIPv4)));
        // The address is refused before anything is set up, so no catalogue exists after the
        // exception.
        QVERIFY(exposed.servers().isEmpty());
    }

    void executablePrintsItsAddressAndAccountButNeverATokenOrPassword() {
        QProcess process;
        // Port 0 lets the system choose a free port, so the real one has to be read from the
        // program's output.
        process.start(demoExecutable(), {"--port", "0", "--demo-password", kDemoPassword});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        QString out;
        QRegularExpressionMatch listening;
        // Each try appends what has arrived and searches the whole text, so a line split over two
        // reads is still found. The pattern ends in a newline to keep a half-read port, such as 53
        // of 53211, from matching.
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += textOf(process.readAllStandardOutput()),
             listening = QRegularExpression(QStringLiteral("MORVANE DEMO BACKEND: listening on "
                                                           R"((http://127\.0\.0\.1:\d+)\n)"))
                             .match(out),
             listening.hasMatch()),
            10000);
        QVERIFY(
            out.contains(QStringLiteral("MORVANE DEMO BACKEND: demo account e-mail: demo@example.com\n")));
        QVERIFY(
            out.contains(QStringLiteral("MORVANE DEMO BACKEND: demo account password: ") + kDemoPassword));

        // A second set of client services, pointed at the program instead of the fixture's own
        // demo.
        ApiClient api(listening.captured(1), f->clock);
        AuthService auth(api, f->preferences, f->secrets, f->deviceInfo, f->random, f->logger, f->ads);
        run(auth.login(demo::kDemoEmail, kDemoPassword));
        // Waits until the sign-in has been logged; searching earlier would prove nothing about
        // what the program logs for it.
        QTRY_VERIFY_WITH_TIMEOUT((out += textOf(process.readAllStandardOutput()),
                                  out.contains(QStringLiteral("POST /users/login 200"))),
                                 5000);
        // The password is printed on purpose once, ahead of the listening line, so only the text
        // after that line is searched. The position still holds because out only grows at its end.
        const QString afterStart = out.mid(listening.capturedEnd());
        QVERIFY(!afterStart.contains(auth.authToken()));
        QVERIFY(!afterStart.contains(kDemoPassword));

        QVERIFY(endConsoleProgram(process));
    }

    void executableRefusesBadStarts_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrText");
        // Exit code 2 stands for arguments the program refuses, 1 for a valid start that fails
        // when it tries to listen.
        QTest::newRow("any address") << QStringList{"--address", "0.0.0.0", "--port", "0"} << 2
                                     << "listens on 127.0.0.1 only";
        QTest::newRow("not a port") << QStringList{"--port", "http"} << 2 << "--port needs a number";
        // TAKEN is replaced in the test by a port that is really in use, which is not known while
        // the rows are made.
        QTest::newRow("port taken") << QStringList{"--port", "TAKEN"} << 1 << "cannot listen on 127.0.0.1:";
    }
    void executableRefusesBadStarts() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrText);
        // Holds its port until the test returns, so the port is still taken when the program tries
        // it.
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        arguments.replaceInStrings(QStringLiteral("TAKEN"), QString::number(occupant.serverPort()));

        QProcess process;
        process.start(demoExecutable(), arguments);
        QVERIFY(process.waitForFinished(10000));
        // Rules out a crash first, because the exit code means nothing after one.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY2(process.readAllStandardError().contains(stderrText.toUtf8()), qPrintable(stderrText));
        // The listening line tells a reader that the demo is ready, so a refused start must not
        // print it.
        QVERIFY(!process.readAllStandardOutput().contains("listening on"));
    }
};

QTEST_GUILESS_MAIN(DemoBackendTest)
#include "tst_demo_backend.moc"
