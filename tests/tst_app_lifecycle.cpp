/*
 * Checks the two ends of the client's life: AppLifecycle, which holds the window open until the
 * clean-up steps have run, and StartUp, which prepares the engine, restores or creates an identity
 * and then refreshes remote data. The steps are small coroutines that write to the captured log,
 * so the order of log lines is the order of events. Slow steps sleep on the fixture's clock, which
 * lets a test act in the middle of a clean-up before it advances the time.
 */
#include "app/app_lifecycle.h"
#include "app/startup.h"
#include "support/service_fixture.h"

#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;

namespace {

// Stands for the window and logs its own destruction, so the captured log shows whether that came
// after the clean-up. The logger is held by reference and must outlive it.
class RecordingWindow final : public WindowHost {
public:
    explicit RecordingWindow(Logger& logger) : m_logger(logger) {}
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    void destroyWindow() override {
        ++destroyed;
        m_logger.log(QStringLiteral("WINDOW DESTROYED"));
    }
    bool preventClose = false;
    int destroyed = 0;

private:
    Logger& m_logger;
};

} // namespace

class AppLifecycleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;

    // Takes the line by value because the coroutine goes on after the caller's expression has
    // ended; the copy lives in the coroutine's frame.
    QCoro::Task<> slowStep(QString line) {
        co_await f->clock.sleep(1s);
        f->logger.log(line);
    }
    QCoro::Task<> quickStep(QString line) {
        f->logger.log(line);
        co_return;
    }
    // The co_return is not reached, but it makes this function a coroutine. The exception is
    // therefore kept in the task and comes out where the task is awaited, not at the call.
    QCoro::Task<> failingStep() {
        throw Error(QStringLiteral("engine gone"));
        co_return;
    }

private slots:
    void init() { f = std::make_unique<ServiceFixture>(); }
    // Destroys the fixture as soon as a test ends, so its destructor delivers the queued calls
    // before the next fixture is built.
    void cleanup() { f.reset(); }

    void closeRunsTheCleanupOnceAndThenLetsTheWindowGo() {
        AppLifecycle lifecycle(f->logger);
        RecordingWindow window(f->logger);
        lifecycle.setWindow(&window);
        // Handing over the window is enough to block closing; it stays blocked until the clean-up
        // has finished.
        QVERIFY(window.preventClose);
        int timersCancelled = 0;
        lifecycle.addBeforeCleanup([&] { ++timersCancelled; });
        lifecycle.addCleanupStep(
            {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "), [this] { return failingStep(); }});
        lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                                  [this] { return slowStep(QStringLiteral("PRESENCE OFFLINE SENT")); }});

        lifecycle.onWindowClose();
        // A second request while the slow step is still sleeping joins the clean-up under way.
        // Both requests end by destroying the window, hence the count of 2 below, while the hook
        // and the steps run once.
        lifecycle.onWindowClose();
        QCOMPARE(window.destroyed, 0);
        f->clock.advance(1s);
        QTRY_COMPARE(window.destroyed, 2);
        QVERIFY(!window.preventClose);
        QCOMPARE(timersCancelled, 1);
        // The failing step ends within the first request, so its error comes before the second
        // "window close requested". The error does not stop the next step, and the window goes
        // after "cleanup finished".
        QCOMPARE(f->logger.captured(),
                 QStringList({"APP EXIT: window close requested", "APP EXIT: cleanup started",
                              "APP EXIT VPN CLEANUP ERROR: engine gone", "APP EXIT: window close requested",
                              "PRESENCE OFFLINE SENT", "APP EXIT: cleanup finished", "WINDOW DESTROYED",
                              "WINDOW DESTROYED"}));
        // A later detachment waits for nothing and runs nothing again.
        run(lifecycle.cleanupBeforeExit());
        QCOMPARE(f->logger.capturedStartingWith("APP EXIT: cleanup started").size(), 1);
    }

    // The user need not wait for the service: the step under way is left behind, the others run
    // only their part that needs no backend, and the clean-up ends.
    void backendCallsCanBeSkipped() {
        AppLifecycle lifecycle(f->logger);
        // The optional third member is the form of the step that needs no backend. The presence
        // step below has none, so it is left out altogether once backend calls are skipped.
        lifecycle.addCleanupStep(
            {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "),
             [this] { return slowStep(QStringLiteral("SESSION ENDED, TUNNEL STOPPED")); },
             [this] { return quickStep(QStringLiteral("TUNNEL STOPPED")); }});
        lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                                  [this] { return slowStep(QStringLiteral("PRESENCE OFFLINE SENT")); }});
        QSignalSpy skipped(&lifecycle, &AppLifecycle::backendCallsSkippedChanged);
        QSignalSpy finished(&lifecycle, &AppLifecycle::finished);

        auto cleanup = start(lifecycle.cleanupBeforeExit());
        QVERIFY(!cleanup->done);
        lifecycle.skipBackendCalls();
        QVERIFY(cleanup->wait()); // without moving the clock: nothing is left to wait for
        QCOMPARE(finished.size(), 1);
        QVERIFY(lifecycle.backendCallsSkipped());
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(f->logger.captured(),
                 QStringList({"APP EXIT: cleanup started", "APP EXIT: not waiting for the service any longer",
                              "TUNNEL STOPPED", "APP EXIT: cleanup finished"}));

        // The step left behind ends by itself later; nothing runs again.
        f->clock.advance(1s);
        QTRY_COMPARE(f->logger.capturedStartingWith("SESSION ENDED").size(), 1);
        // Asking again changes nothing: no second signal, and the short form of the step does not
        // run twice.
        lifecycle.skipBackendCalls();
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(f->logger.capturedStartingWith("TUNNEL STOPPED").size(), 1);
        QVERIFY(f->logger.capturedStartingWith("PRESENCE OFFLINE SENT").isEmpty());
    }

    // Asked before the clean-up starts: no backend call at all.
    void skippedBeforeTheCleanupCallsNoBackend() {
        AppLifecycle lifecycle(f->logger);
        lifecycle.addCleanupStep(
            {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "),
             [this] { return slowStep(QStringLiteral("SESSION ENDED, TUNNEL STOPPED")); },
             [this] { return quickStep(QStringLiteral("TUNNEL STOPPED")); }});
        // With the request made beforehand, the long form of the step does not start, so "SESSION
        // ENDED, TUNNEL STOPPED" is missing from the log and the clean-up ends without a clock
        // advance.
        lifecycle.skipBackendCalls();
        auto cleanup = start(lifecycle.cleanupBeforeExit());
        QVERIFY(cleanup->wait());
        QCOMPARE(f->logger.captured(),
                 QStringList({"APP EXIT: not waiting for the service any longer", "APP EXIT: cleanup started",
                              "TUNNEL STOPPED", "APP EXIT: cleanup finished"}));
    }

    void restoredSessionSurvivesAnUnreachableBackend() {
        f->secrets.values.insert("auth_token", "stored-token-123");
        f->preferences.setString("auth_type", "user");
        f->preferences.setInt("user_id", 7);
        ApiClient unreachable(QStringLiteral("http://127.0.0.1:1"), f->clock);
        AuthService auth(unreachable, f->preferences, f->secrets, f->deviceInfo, f->random, f->logger,
                         f->ads);
        int refreshes = 0;
        ApiClient& api = unreachable;
        // The two callbacks are the engine preparation and the remote refresh. The refresh here
        // sends a request that is bound to be refused, to show that its failure does not make
        // run() throw.
        StartUp startUp(
            auth, f->logger, [&] { f->logger.log("VPN Engine initialized"); },
            [&](bool force) -> QCoro::Task<> {
                ++refreshes;
                ApiRequest request;
                request.path = QStringLiteral("/app/settings");
                // The client and the request are passed as parameters, not captured. A coroutine
                // keeps its parameters in its own frame, while captures belong to the lambda
                // object, which is gone once this statement ends. The request is copied because
                // the outer one is a local variable.
                return [](ApiClient& client, ApiRequest r) -> QCoro::Task<> {
                    co_await client.send(r);
                }(api, request);
            });
        run(startUp.run());
        QVERIFY(auth.isRegisteredUser());
        QCOMPARE(refreshes, 1);
        // The engine comes first, before any work on the identity or the network.
        QCOMPARE(f->logger.captured().first(), QStringLiteral("VPN Engine initialized"));
        QCOMPARE(f->logger.capturedStartingWith("APP INIT ERROR: Connection refused").size(), 1);
    }

    void failedGuestSignInSkipsTheRemoteRefresh() {
        f->backend.on("POST", "/users/guest-login", FakeResponse::json({{"success", false}}, 503));
        int refreshes = 0;
        StartUp startUp(f->auth, f->logger, {}, [&](bool) -> QCoro::Task<> {
            ++refreshes;
            return []() -> QCoro::Task<> { co_return; }();
        });
        run(startUp.run());
        // Without an identity there is nothing to refresh for, so the callback must not be called.
        // The answer has no message, so the logged text is the default one for guest sign-in.
        QCOMPARE(refreshes, 0);
        QCOMPARE(f->logger.capturedStartingWith("APP INIT ERROR: ").join('|'),
                 QStringLiteral("APP INIT ERROR: Guest login failed"));
        QVERIFY(!f->auth.currentUser());
    }
};

QTEST_GUILESS_MAIN(AppLifecycleTest)
#include "tst_app_lifecycle.moc"
