#include "app/exit_cleanup.h"
#include "ui/app/theme_controller.h"
#include "ui/app/vpn_app_state.h"
#include "ui/dialogs/gate_dialogs.h"
#include "ui/message_bar.h"
#include "ui_fixture.h"

#include <QSignalSpy>

Q_IMPORT_QML_PLUGIN(MorvanePlugin)

using namespace morvane;
using namespace morvane::test;

namespace {

// The root over the window's services, with the exit clean-up the window host adds.
struct AppFixture : UiFixture {
    VpnAppState& app = *ui.app();

    AppFixture() { addExitCleanup(lifecycle, controller, auth, engine); }

    int presence(const char* status) const {
        int n = 0;
        for (const Json& body : bodies(QStringLiteral("/user/presence")))
            n += jsonText(body["status"]) == QLatin1String(status);
        return n;
    }
    int planFetches() const { return backend.count("GET", QStringLiteral("/user/plan-status")); }
    int settingsFetches() const { return backend.count("GET", QStringLiteral("/app/settings")); }

    // Moves virtual time on in short steps, letting every request started on the way answer
    // before its own time-out could fall due. `timers` is what stays pending between steps.
    bool pass(milliseconds span, int timers = 3) {
        for (milliseconds done{0}; done < span;) {
            const milliseconds step = std::min<milliseconds>(5s, span - done);
            clock.advance(step);
            done += step;
            if (!settle(timers))
                return false;
        }
        return true;
    }
    // The window leaves the foreground and comes back to stay.
    bool comeBack(int timers = 3) {
        app.setWindowActive(false);
        app.setWindowActive(true);
        return pass(VpnAppState::kResumeSettle, timers);
    }
};

} // namespace

class AppStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> f;

private slots:
    void init() { f = std::make_unique<AppFixture>(); }
    void cleanup() { f.reset(); }

    void timersFirstTickOneFullPeriodAfterStart() {
        f->signInAsUser();
        QVERIFY(f->settle(0)); // the sign-in's own presence report
        f->backend.clearRequests();
        f->app.start();
        QVERIFY(f->settle(3));
        QCOMPARE(f->presence("online"), 1); // at once
        QCOMPARE(f->planFetches(), 0);

        QVERIFY(f->pass(55s));
        QCOMPARE(f->planFetches(), 0);
        QVERIFY(f->pass(5s));
        QCOMPARE(f->planFetches(), 1);
        QVERIFY(f->pass(540s)); // 600 s
        QCOMPARE(f->planFetches(), 10);
        QCOMPARE(f->presence("online"), 2);
        QCOMPARE(f->settingsFetches(), 0);
        QVERIFY(f->pass(300s)); // 900 s
        QCOMPARE(f->settingsFetches(), 1);
        QCOMPARE(f->presence("online"), 2);
        QCOMPARE(f->planFetches(), 15);
    }

    void guestsSendNoPresence() {
        f->signInAsGuest();
        f->app.start();
        QVERIFY(f->pass(1200s));
        QCOMPARE(f->backend.count("POST", QStringLiteral("/user/presence")), 0);
        QCOMPARE(f->planFetches(), 20); // the timers do run
    }

    void planSyncFailuresKeepTheTimerGoing() {
        f->signInAsUser();
        f->app.start();
        f->backend.on("GET", QStringLiteral("/user/plan-status"),
                      FakeResponse::json({{"success", false}, {"message", "Plan store down"}}, 503));
        QVERIFY(f->pass(120s));
        QCOMPARE(f->planFetches(), 2);
    }

    // The periodic update check shows no error message, but puts a gate up like the splash's.
    void periodicUpdateCheck() {
        f->app.start();
        f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", false}}, 500));
        QVERIFY(f->pass(900s));
        QVERIFY(f->logged(QStringLiteral("APP SETTINGS CHECK ERROR: Failed to load app settings")));
        QVERIFY(!f->ui.messages()->visible());
        QCOMPARE(f->ui.gate()->kind(), GateDialogs::Kind::None);

        f->serveSettings({{"android_maintenance_enabled", 1}});
        QVERIFY(f->pass(900s));
        QCOMPARE(f->ui.gate()->kind(), GateDialogs::Kind::Maintenance);
        QVERIFY(f->forceUpdate.updateBlocked());
    }

    void resumeRestartsTheTimersFromThatMoment() {
        f->signInAsUser();
        f->app.start();
        f->app.setWindowActive(true); // the window coming up
        QVERIFY(f->pass(40s));
        f->backend.clearRequests();

        QVERIFY(f->comeBack()); // 41 s
        QCOMPARE(f->presence("online"), 1);
        // The controller's refresh; the remote refresh fetches the plan too when the settings
        // answer before the controller's fetch has filled the cache.
        QVERIFY(f->planFetches() == 1 || f->planFetches() == 2);
        QVERIFY(f->settingsFetches() >= 1); // the update check (and the remote refresh)
        f->backend.clearRequests();

        // The 60 s tick of the first start is gone; the next comes 60 s after the resume.
        QVERIFY(f->pass(59s)); // 100 s
        QCOMPARE(f->planFetches(), 0);
        QVERIFY(f->pass(1s));
        QCOMPARE(f->planFetches(), 1);
        QVERIFY(f->pass(539s)); // 640 s: not yet 600 s since the resume
        QCOMPARE(f->presence("online"), 0);
        QVERIFY(f->pass(1s));
        QCOMPARE(f->presence("online"), 1);
        QCOMPARE(f->settingsFetches(), 0);
        QVERIFY(f->pass(300s)); // 941 s
        QCOMPARE(f->settingsFetches(), 1);
    }

    void resumeWork() {
        f->signInAsUser();
        f->app.start();
        f->app.setWindowActive(true);
        QVERIFY(f->pass(60s));
        f->backend.clearRequests();
        QSignalSpy badge(&f->notifications, &NotificationService::notificationVersionChanged);
        f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", false}}, 500));
        QVERIFY(f->comeBack());
        QCOMPARE(badge.size(), 1);
        QCOMPARE(f->logger.capturedStartingWith(QStringLiteral("VPN STATE SYNC: ")).size(), 1);
        QVERIFY(f->planFetches() >= 1);
        // The update check stays silent; the remote refresh (its first, so not throttled) logs.
        QVERIFY(f->logged(QStringLiteral("APP SETTINGS CHECK ERROR: Failed to load app settings")));
        QVERIFY(f->logged(QStringLiteral("APP SETTINGS REFRESH ERROR: Failed to load app settings")));
        QVERIFY(!f->ui.messages()->visible());

        // The remote refresh on resume is throttled to once per 15 minutes.
        f->serveSettings(Json::object());
        QVERIFY(f->pass(60s));
        f->backend.clearRequests();
        QVERIFY(f->comeBack());
        QCOMPARE(f->settingsFetches(), 1); // the update check alone
    }

    // Focus flicks send nothing; a resume counts once the window stayed in front for a moment, and
    // at most once per interval (the start counts as one).
    void resumeDebounce() {
        f->signInAsUser();
        QVERIFY(f->settle(0)); // the sign-in's own presence report
        f->backend.clearRequests();
        f->app.start();
        QVERIFY(f->settle(3));
        QCOMPARE(f->presence("online"), 1);
        f->app.setWindowActive(true); // the window coming up: no resume
        QVERIFY(f->pass(5s));
        QVERIFY(f->comeBack()); // 6 s: too soon after the start
        QCOMPARE(f->presence("online"), 1);

        QVERIFY(f->pass(94s));        // 100 s
        for (int i = 0; i < 5; ++i) { // flicking focus
            f->app.setWindowActive(false);
            f->app.setWindowActive(true);
            QVERIFY(f->pass(200ms, 4)); // the settle wait is pending
        }
        f->app.setWindowActive(false);
        QVERIFY(f->pass(5s));
        QCOMPARE(f->presence("online"), 1);
        f->app.setWindowActive(true);
        QVERIFY(f->pass(999ms, 4));
        QCOMPARE(f->presence("online"), 1);
        QVERIFY(f->pass(1ms)); // stayed in front for a second: one resume
        QCOMPARE(f->presence("online"), 2);

        QVERIFY(f->pass(10s));
        QVERIFY(f->comeBack()); // inside the interval after that resume: dropped
        QCOMPARE(f->presence("online"), 2);
        QVERIFY(f->pass(VpnAppState::kResumeMinInterval));
        QVERIFY(f->comeBack());
        QCOMPARE(f->presence("online"), 3);
    }

    // Started in the background (launch at login): the first activation, long after, is a resume.
    void firstActivationAfterABackgroundStartResumes() {
        f->signInAsUser();
        QVERIFY(f->settle(0));
        f->app.start();
        QVERIFY(f->pass(600s));
        f->backend.clearRequests();
        f->app.setWindowActive(true);
        const qsizetype syncs = f->logger.capturedStartingWith(QStringLiteral("VPN STATE SYNC: ")).size();
        QVERIFY(f->pass(VpnAppState::kResumeSettle));
        QCOMPARE(f->presence("online"), 1);
        QVERIFY(f->planFetches() >= 1);
        QCOMPARE(f->logger.capturedStartingWith(QStringLiteral("VPN STATE SYNC: ")).size(), syncs + 1);
    }

    // Every sign-in change: the badge, the plan cache and a forced remote refresh.
    void signInChanges() {
        f->app.start();
        QVERIFY(f->settle(3));
        run(f->remoteRefresh.refreshRemoteAds(false)); // a quiet period that a forced refresh ignores
        QSignalSpy badge(&f->notifications, &NotificationService::notificationVersionChanged);
        f->backend.clearRequests();

        f->signInAsUser();
        QVERIFY(f->settle(3));
        QCOMPARE(badge.size(), 1);
        QCOMPARE(f->settingsFetches(), 1);
        QCOMPARE(f->planFetches(), 1);

        f->backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", false}}, 500));
        f->signInAsGuest();
        QVERIFY(f->settle(3));
        QCOMPARE(badge.size(), 2);
        QVERIFY(f->logged(QStringLiteral("AUTH SETTINGS REFRESH ERROR: Failed to load app settings")));
        QCOMPARE(f->planFetches(), 1); // the refresh stopped at the settings

        // A sign-in change clears the plan cache even when the account key stays the same.
        f->plans.invalidateCache();
        run(f->plans.getPlanStatus(false));
        const int before = f->planFetches();
        emit f->auth.authVersionChanged();
        QVERIFY(f->settle(3));
        run(f->plans.getPlanStatus(false));
        QCOMPARE(f->planFetches(), before + 1);
    }

    // Closing while connected: the clean-up runs once for two close requests, the session ends with
    // "app_exit", presence "offline" is sent, and only then does the window go.
    void closeRunsTheExitCleanupOnce() {
        f->signInAsUser();
        QVERIFY(f->connectNow());
        f->app.start();
        QVERIFY(f->settle(4)); // the controller's second timer and the root's three
        f->backend.clearRequests();
        QSignalSpy closing(&f->app, &VpnAppState::closingChanged);

        f->app.requestClose();
        QVERIFY(f->app.closing()); // at once, for the overlay
        QCOMPARE(closing.size(), 1);
        QVERIFY(!f->app.timersRunning());
        f->app.requestClose();
        QVERIFY(QTest::qWaitFor([&] { return f->window.destroyed == 2; }));
        QVERIFY(!f->window.preventClose);
        QCOMPARE(f->endReasons(), QStringList{QStringLiteral("app_exit")});
        QCOMPARE(f->presence("offline"), 1);
        QCOMPARE(closing.size(), 1);
        const QStringList exitLines = f->logger.capturedStartingWith(QStringLiteral("APP EXIT: "));
        QCOMPARE(exitLines, QStringList({"APP EXIT: window close requested", "APP EXIT: cleanup started",
                                         "APP EXIT: window close requested", "APP EXIT: cleanup finished"}));

        // The application going away afterwards runs nothing again, and nothing restarts the timers.
        f->app.detached();
        f->app.setWindowActive(true);
        f->app.setWindowActive(false);
        f->app.setWindowActive(true);
        QVERIFY(f->pass(VpnAppState::kResumeMinInterval, 0));
        QCOMPARE(f->logger.capturedStartingWith(QStringLiteral("APP EXIT: cleanup started")).size(), 1);
        QCOMPARE(f->presence("offline"), 1);
        QCOMPARE(f->presence("online"), 0);
    }

    // Against a service that does not answer, the user may stop waiting: sing-box is still stopped,
    // the presence "offline" is not sent, and the window goes.
    void quitNowStopsWaitingForTheService() {
        f->signInAsUser();
        QVERIFY(f->connectNow());
        f->app.start();
        QVERIFY(f->settle(4));
        for (const char* path : {"/sessions/usage", "/sessions/end", "/user/presence"})
            f->backend.on("POST", QString::fromLatin1(path), FakeResponse::silent());
        f->backend.clearRequests();
        QVERIFY(!f->app.canQuitNow());
        f->app.quitNow(); // nothing to cut short yet
        QVERIFY(!f->lifecycle.backendCallsSkipped());

        f->app.requestClose();
        QVERIFY(f->app.closing());
        QVERIFY(f->app.canQuitNow());
        QCOMPARE(f->app.closingText(), QStringLiteral("Ending the session with the service…"));
        // The clean-up's first call has reached the service, which does not answer.
        QTRY_VERIFY(!f->backend.requests().isEmpty());
        QCOMPARE(f->window.destroyed, 0); // waiting for the service
        QVERIFY(f->engine.isRunning());

        f->app.quitNow();
        QVERIFY(!f->app.canQuitNow());
        QVERIFY(QTest::qWaitFor([&] { return f->window.destroyed == 1; }));
        QVERIFY(!f->engine.isRunning());
        QCOMPARE(f->presence("offline"), 0);
    }

    void detachmentRunsTheCleanupWithoutClosingTheWindow() {
        f->app.start();
        f->app.detached();
        QVERIFY(f->app.closing());
        QVERIFY(QTest::qWaitFor([&] { return f->lifecycle.cleanupFinished(); }));
        QCOMPARE(f->window.destroyed, 0);
        QVERIFY(!f->app.timersRunning());
    }

    void themeIsStoredDark() {
        ThemeController& theme = *f->ui.theme();
        QSignalSpy changed(&theme, &ThemeController::changed);
        f->preferences.setBool(ThemeController::kDarkModeKey, false);
        theme.loadTheme();
        QCOMPARE(f->preferences.getBool(QStringLiteral("dark_mode")), std::optional<bool>(true));
        QCOMPARE(changed.size(), 1);
        QVERIFY(theme.darkMode());
    }
};

QTEST_MAIN(AppStateTest)
#include "tst_app_state.moc"
