#pragma once

#include "core/logger.h"
#include "platform/preferences.h"
#include "services/ads_state.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "support/doubles.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTemporaryDir>

namespace morvane::test {

// The platform and identity that every backend client stands on: a fake backend on loopback,
// virtual time, preferences in a temporary folder, an in-memory secret store and captured logs.
struct ServiceFixture {
    // Members are built in this order and destroyed in reverse. The folder comes before the
    // preferences that take a path in it, and auth comes last because it is built from nearly all
    // the others.
    QTemporaryDir dir;
    FakeBackend backend;
    FakeClock clock;
    Logger logger{clock};
    IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    MemorySecretStore secrets;
    FakeDeviceInfoChannel deviceInfo;
    CountingRandomSource random;
    AdsState ads;
    ApiClient api{backend.baseUrl(), clock};
    AuthService auth{api, preferences, secrets, deviceInfo, random, logger, ads};

    // The body of a destructor runs before the members go, so coroutines resumed here still find
    // their services alive.
    ~ServiceFixture() { deliverQueuedCalls(); }
    ServiceFixture() {
        logger.setCapture(true);
        // A user's sign-in reports presence in the background and a sign-out calls logout, so both
        // have an answer from the start. A test that needs another one calls on() again for the
        // same path.
        backend.on("POST", QStringLiteral("/user/presence"), FakeResponse::json({{"success", true}}));
        backend.on("POST", QStringLiteral("/user/logout"), FakeResponse::json({{"success", true}}));
    }

    static Json guestAnswer(const QString& token = QStringLiteral("guest-token-0001"),
                            const QString& guestId = QStringLiteral("g-1")) {
        return {{"success", true},
                {"token", toStd(token)},
                {"user", {{"type", "guest"}, {"guest_id", toStd(guestId)}}}};
    }
    static Json userAnswer(qint64 id = 42, const QString& token = QStringLiteral("user-token-0042"),
                           bool premium = true) {
        return {{"success", true},
                {"token", toStd(token)},
                {"user",
                 {{"id", id},
                  {"type", "user"},
                  {"is_premium", premium},
                  {"email", "mya@example.com"},
                  {"full_name", "Mya Mya"},
                  {"auth_provider", "password"}}}};
    }

    // Gives the event loop turns until exactly `timers` virtual timers are pending: every backend
    // call holds a time-out timer while it runs, so this is "nothing in flight but the timers".
    bool settle(int timers) {
        return QTest::qWaitFor([&] {
            // Nothing in flight is not yet nothing to come: a coroutine that awaits a signal is
            // resumed by a queued call, and may start the next request.
            deliverQueuedCalls();
            return clock.pendingTimers() == timers;
        });
    }

    // The bodies of the POST requests to `path`, in order.
    QList<Json> bodies(const QString& path) const {
        QList<Json> out;
        for (const RecordedRequest& r : backend.requestsTo("POST", path))
            out.append(r.json());
        return out;
    }

    // Signs in as a guest through the real guest sign-in.
    void signInAsGuest(const QString& token = QStringLiteral("guest-token-0001"),
                       const QString& guestId = QStringLiteral("g-1")) {
        backend.enqueue("POST", QStringLiteral("/users/guest-login"),
                        FakeResponse::json(guestAnswer(token, guestId)));
        run(auth.guestLogin());
    }
    // Signs in with e-mail through the real sign-in.
    void signInAsUser(qint64 id = 42, const QString& token = QStringLiteral("user-token-0042"),
                      bool premium = true) {
        backend.enqueue("POST", QStringLiteral("/users/login"),
                        FakeResponse::json(userAnswer(id, token, premium)));
        run(auth.login(QStringLiteral("mya@example.com"), QStringLiteral("secret-password")));
    }
};

} // namespace morvane::test
