/*
 * Checks when a remote refresh goes to the backend and when it lets the ad services load. A fake
 * backend answers the settings and plan routes, and the tests judge the refresh by how often those
 * routes were asked, by the shared ads state and by the captured log. The virtual clock moves only
 * when a test advances it, so the quiet period of 15 minutes is tested to the second. Every test
 * starts with a new fixture, signed in as a guest, and with zero requests on both routes.
 */
#include "app/remote_refresh.h"
#include "services/app_settings_service.h"
#include "services/interstitial_ad_service.h"
#include "services/plan_service.h"
#include "services/reward_ad_service.h"
#include "support/service_fixture.h"

using namespace morvane;
using namespace morvane::test;

class RemoteRefreshTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    std::unique_ptr<AppSettingsService> settings;
    std::unique_ptr<PlanService> plans;
    std::unique_ptr<InterstitialAdService> interstitials;
    std::unique_ptr<RewardAdService> rewards;
    std::unique_ptr<RemoteRefresh> refresh;

    // Sets both routes together, as one complete refresh reads both. A later call takes over from
    // the earlier answers, which is how a test turns a failing backend into a working one.
    void answer(Json ads, Json plan) {
        f->backend.on("GET", "/app/settings", FakeResponse::json({{"success", true}, {"ads", ads}}));
        f->backend.on("GET", "/user/plan-status",
                      FakeResponse::json({{"success", true}, {"plan_status", plan}}));
    }
    // Adds up both routes, so one complete refresh counts as 2.
    int fetches() const {
        return f->backend.count("GET", "/app/settings") + f->backend.count("GET", "/user/plan-status");
    }

private slots:
    // The fixture comes first because the services take its parts in their constructors, and the
    // refresh last because it takes the services.
    void init() {
        f = std::make_unique<ServiceFixture>();
        settings = std::make_unique<AppSettingsService>(f->api, f->clock, f->ads);
        plans = std::make_unique<PlanService>(f->api, f->clock, f->logger, f->auth, f->ads);
        interstitials = std::make_unique<InterstitialAdService>(f->logger);
        rewards = std::make_unique<RewardAdService>(f->logger);
        refresh =
            std::make_unique<RemoteRefresh>(f->clock, *settings, *plans, f->ads, *interstitials, *rewards);
        f->signInAsGuest();
    }
    void cleanup() {
        refresh.reset();
        plans.reset();
        f.reset();
    }

    void nonForcedRefreshRunsAtMostOncePerQuarterHour() {
        answer({{"ads_enabled", false}}, {{"plan_code", "plus"}});
        run(refresh->refreshRemoteAds(false));
        QCOMPARE(fetches(), 2);
        // One second short of the quarter hour, so the next call must not reach the backend.
        f->clock.advance(14min + 59s);
        run(refresh->refreshRemoteAds(false));
        QCOMPARE(fetches(), 2);
        // A forced refresh ignores the quiet period, which brings the total from 2 to 4.
        run(refresh->refreshRemoteAds(true));
        QCOMPARE(fetches(), 4);
        // The forced refresh started a new quiet period; a failed one does too.
        f->clock.advance(15min);
        // Only the settings route fails. The plan route keeps its good answer, so a plan fetch
        // would show in its count.
        f->backend.on("GET", "/app/settings", FakeResponse::json({{"success", false}}, 500));
        QCOMPARE(failureOf(refresh->refreshRemoteAds(false)), QStringLiteral("Failed to load app settings"));
        QCOMPARE(f->backend.count("GET", "/user/plan-status"), 2); // the plan is not fetched after a failure
        run(refresh->refreshRemoteAds(false));
        // Three requests: the first, the forced and the failed one. The call just above added
        // none.
        QCOMPARE(f->backend.count("GET", "/app/settings"), 3);
        f->clock.advance(15min);
        answer({{"ads_enabled", false}}, {{"plan_code", "plus"}});
        run(refresh->refreshRemoteAds(false));
        QCOMPARE(f->backend.count("GET", "/app/settings"), 4);
    }

    void adsLoadOnlyWhenSettingsAndPlanAllowThem_data() {
        QTest::addColumn<bool>("adsEnabled");
        QTest::addColumn<bool>("admobEnabled");
        QTest::addColumn<bool>("planAds");
        QTest::addColumn<bool>("rewarded");
        QTest::addColumn<QStringList>("lines");
        // The ad services write these lines when asked to load, so the log shows which of them the
        // refresh called.
        const QString interstitial = QStringLiteral("Interstitial ads are disabled in Windows build");
        const QString reward = QStringLiteral("Rewarded ads are disabled in Windows build");
        QTest::newRow("all on") << true << true << true << true << QStringList({interstitial, reward});
        QTest::newRow("no rewarded") << true << true << true << false << QStringList({interstitial});
        QTest::newRow("ads off") << false << true << true << true << QStringList();
        QTest::newRow("admob off") << true << false << true << true << QStringList();
        QTest::newRow("plan without ads") << true << true << false << true << QStringList();
    }
    void adsLoadOnlyWhenSettingsAndPlanAllowThem() {
        QFETCH(bool, adsEnabled);
        QFETCH(bool, admobEnabled);
        QFETCH(bool, planAds);
        QFETCH(bool, rewarded);
        QFETCH(QStringList, lines);
        answer({{"ads_enabled", adsEnabled}, {"admob_enabled", admobEnabled}, {"rewarded_enabled", rewarded}},
               {{"plan_code", "guest"}, {"ads_enabled", planAds}});
        f->logger.clearCaptured();
        run(refresh->refreshRemoteAds(true));
        // The plan's flag reaches the shared state in every row, including those where the
        // settings forbid ads.
        QCOMPARE(f->ads.planAdsEnabled, planAds);
        // The two kinds are collected one after the other, so the comparison does not depend on
        // the order in which they were logged.
        QStringList adLines = f->logger.capturedStartingWith(QStringLiteral("Interstitial ads"));
        adLines += f->logger.capturedStartingWith(QStringLiteral("Rewarded ads"));
        QCOMPARE(adLines, lines);
    }
};

QTEST_GUILESS_MAIN(RemoteRefreshTest)
#include "tst_remote_refresh.moc"
