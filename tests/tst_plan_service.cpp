/*
 * Exercises the parsing of a plan status from JSON and the service that fetches, caches, versions
 * and shares it, with a fake backend and a virtual clock in place of the real ones. Each test sets
 * the backend's answer first, then fetches, then checks the status, the number of requests
 * received, the ads flag or planVersion. A fetch passes through the cache, the request, the parser
 * and the change check before its caller gets the status. Answers stay set until replaced, so a
 * changed answer that does not show up proves the cache was used.
 */
#include "models/plan_status.h"
#include "services/plan_service.h"
#include "support/service_fixture.h"

#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;

namespace {

// Wraps the plan in the envelope of a successful answer. Fields left out of planStatus stay out,
// so the parser's fallbacks apply to them.
FakeResponse planAnswer(const Json& planStatus) {
    return FakeResponse::json({{"success", true}, {"plan_status", planStatus}});
}

// Flattens 13 fields into one line, so a single comparison covers the whole status and a failure
// shows every field. Order matters to the expected texts, and "-" marks an absent optional. In
// "guest Guest connect - ads no-reward - 0 - - - 1 -" the 0 is the data used and the 1 is the
// device limit; neither of them can be absent.
QString summary(const PlanStatus& p) {
    const auto number = [](const std::optional<qint64>& v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    return QStringList{p.planCode,
                       p.planName,
                       p.canConnect ? "connect" : "blocked",
                       p.blockReason.value_or("-"),
                       p.adsEnabled ? "ads" : "no-ads",
                       p.rewardEnabled ? "reward" : "no-reward",
                       number(p.dataLimitMb),
                       QString::number(p.dataUsedMb),
                       number(p.dataRemainingMb),
                       number(p.sessionDataRemainingMb),
                       number(p.sessionRemainingMinutes),
                       QString::number(p.deviceLimit),
                       p.expiryDate.value_or("-")}
        .join(' ');
}

} // namespace

class PlanServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    // Built from members of the fixture, so it has to go before the fixture does. Being declared
    // after f gives that order on implicit destruction too.
    std::unique_ptr<PlanService> plans;

    // Forces by default, so a plain fetch() is not answered from the cache; tests of the cache
    // pass false.
    PlanStatus fetch(bool forceRefresh = true) { return run(plans->getPlanStatus(forceRefresh)); }
    // Counts the requests that reached the backend. An unchanged count after a fetch means that
    // the cache answered.
    int sent() const { return f->backend.count("GET", "/user/plan-status"); }

private slots:
    // Qt Test calls this before each test function and each data row, so the cache, the request
    // count and planVersion never carry over.
    void init() {
        f = std::make_unique<ServiceFixture>();
        plans = std::make_unique<PlanService>(f->api, f->clock, f->logger, f->auth, f->ads);
    }
    void cleanup() {
        plans.reset();
        f.reset();
    }

    void record_data() {
        QTest::addColumn<QString>("planStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty is a guest") << "{}"
                                          << "guest Guest connect - ads no-reward - 0 - - - 1 -";
        // "no" is not read as a false value, so canConnect falls back to true, unlike the number 0
        // and the text "FALSE" in the next rows.
        QTest::newRow("can_connect no keeps the fallback")
            << R"({"can_connect": "no"})"
            << "guest Guest connect - ads no-reward - 0 - - - 1 -";
        QTest::newRow("can_connect 0") << R"({"can_connect": 0})"
                                       << "guest Guest blocked - ads no-reward - 0 - - - 1 -";
        QTest::newRow("can_connect FALSE") << R"({"can_connect": "FALSE", "block_reason": "limit"})"
                                           << "guest Guest blocked limit ads no-reward - 0 - - - 1 -";
        QTest::newRow("plan_type stands in") << R"({"plan_type": "plus", "plan_name": "Plus"})"
                                             << "plus Plus connect - ads no-reward - 0 - - - 1 -";
        // Only the code comes from plan_code; the name has a fallback of its own and stays
        // "Guest".
        QTest::newRow("plan_code wins") << R"({"plan_type": "plus", "plan_code": "pro"})"
                                        << "pro Guest connect - ads no-reward - 0 - - - 1 -";
        // The 500 appears twice because the session's remaining data is absent and takes the
        // general figure. A numeric text such as "1024" is accepted, and 524.9 is cut to 524, not
        // rounded to 525.
        QTest::newRow("remaining data fills the session's")
            << R"({"data_remaining_mb": 500, "data_limit_mb": "1024", "data_used_mb": 524.9})"
            << "guest Guest connect - ads no-reward 1024 524 500 500 - 1 -";
        QTest::newRow("session remaining wins")
            << R"({"data_remaining_mb": 500, "session_data_remaining_mb": 20})"
            << "guest Guest connect - ads no-reward - 0 500 20 - 1 -";
        // The text "12.5" is not read as a whole number, so the limit is absent rather than 12.
        // The device limit is not optional and falls back to 1.
        QTest::newRow("unreadable limits are absent")
            << R"({"data_limit_mb": "12.5", "session_remaining_minutes": "soon", "device_limit": "x"})"
            << "guest Guest connect - ads no-reward - 0 - - - 1 -";
        // Flags accept the text "0" and the number 1, and a numeric expiry date is kept as its
        // digits.
        QTest::newRow("texts as given")
            << R"({"ads_enabled": "0", "reward_enabled": 1, "expiry_date": 20261231})"
            << "guest Guest connect - no-ads reward - 0 - - - 1 20261231";
    }
    void record() {
        QFETCH(QString, planStatus);
        QFETCH(QString, expected);
        QCOMPARE(summary(PlanStatus::fromJson(parseJson(planStatus))), expected);
    }

    void fetchForTheSignedInAccount() {
        f->signInAsGuest(QStringLiteral("guest-token-0001"));
        // Starts at the opposite of the expected value, so the true seen later must come from the
        // fetch.
        f->ads.planAdsEnabled = false;
        // Drops whatever has been logged so far, because the whole captured list is compared
        // below.
        f->logger.clearCaptured();
        f->backend.on(
            "GET", "/user/plan-status",
            planAnswer({{"plan_code", "free"}, {"can_connect", false}, {"block_reason", "unpaid"}}));
        const PlanStatus status = fetch();
        QCOMPARE(status.planCode, QStringLiteral("free"));
        QCOMPARE(f->backend.requests().last().header("Authorization"), QByteArray("Bearer guest-token-0001"));
        QVERIFY(!f->backend.requests().last().hasHeader("Content-Type"));
        // One fetch logs exactly two lines: the address before the answer, then the outcome.
        QCOMPARE(f->logger.captured(),
                 QStringList({"PLAN STATUS: GET " + f->backend.baseUrl() + "/user/plan-status",
                              "PLAN STATUS: free canConnect=false reason=unpaid"}));
        QCOMPARE(f->ads.planAdsEnabled, true); // adsEnabled defaults to true

        // No plan_code or block_reason this time, so the log line shows the fallbacks "guest" and
        // "-".
        f->backend.on("GET", "/user/plan-status", planAnswer({{"ads_enabled", false}}));
        fetch();
        QCOMPARE(f->ads.planAdsEnabled, false);
        QCOMPARE(f->logger.captured().last(), QStringLiteral("PLAN STATUS: guest canConnect=true reason=-"));
    }

    void noTokenSendsNoAuthorization() {
        f->backend.on("GET", "/user/plan-status", planAnswer(Json::object()));
        fetch();
        QVERIFY(!f->backend.requests().last().hasHeader("Authorization"));
    }

    // Follows the request count through hits and misses. An entry serves for less than 60 seconds
    // and only for the account and token it was fetched with; a forced fetch skips it.
    void cachePerAccountInVirtualTime() {
        f->signInAsGuest(QStringLiteral("guest-token-0001"));
        f->backend.on("GET", "/user/plan-status", planAnswer({{"plan_code", "free"}}));
        fetch(false);
        QCOMPARE(sent(), 1);

        // The backend now says "pro", so a "free" result can only come from the cache.
        f->backend.on("GET", "/user/plan-status", planAnswer({{"plan_code", "pro"}}));
        f->clock.advance(30s);
        QCOMPARE(fetch(false).planCode, QStringLiteral("free")); // same account and token: cached
        QCOMPARE(sent(), 1);
        QCOMPARE(fetch(true).planCode, QStringLiteral("pro")); // forced: always sent
        QCOMPARE(sent(), 2);

        // Another account misses the cache, and so does a new session of the same account.
        f->signInAsUser(42, QStringLiteral("user-token-0042"));
        fetch(false);
        QCOMPARE(sent(), 3);
        // The miss just before stored an entry for the new account, so this fetch sends nothing.
        fetch(false);
        QCOMPARE(sent(), 3);
        // Same id 42 but another token: the id alone is not enough for a hit.
        f->signInAsUser(42, QStringLiteral("user-token-0099"));
        fetch(false);
        QCOMPARE(sent(), 4);

        // The last request went out at 30 s of virtual time. At 59,999 ms of age the entry still
        // serves; one more millisecond makes it 60,000 and a new request is sent.
        f->clock.advance(59'999ms);
        fetch(false);
        QCOMPARE(sent(), 4);
        f->clock.advance(1ms);
        fetch(false);
        QCOMPARE(sent(), 5);

        // The entry was stored at this very instant, so only the invalidation explains the sixth
        // request.
        plans->invalidateCache();
        fetch(false);
        QCOMPARE(sent(), 6);
    }

    void planVersionRisesOnlyForShownChanges() {
        // Counts the signals, to be matched against the version at the end: one signal for each
        // rise.
        QSignalSpy changed(plans.get(), &PlanService::planVersionChanged);
        Json plan = {{"plan_code", "pro"}, {"devices_used", 1}, {"session_remaining_minutes", 60}};
        // Changes one key and keeps the earlier ones, so each fetch differs from the last by that
        // key alone.
        const auto answerWith = [&](const char* key, const Json& value) {
            plan[key] = value;
            f->backend.on("GET", "/user/plan-status", planAnswer(plan));
        };
        f->backend.on("GET", "/user/plan-status", planAnswer(plan));

        // Observers run before the caller gets the status.
        bool doneWhenNotified = true;
        std::shared_ptr<Pending<PlanStatus>> pending;
        // Records whether the caller had finished when the signal came. The flag starts as true,
        // so a signal that never arrives fails the check as well. The null test covers a signal
        // raised before start has returned.
        connect(plans.get(), &PlanService::planVersionChanged, this,
                [&] { doneWhenNotified = pending && pending->done; });
        pending = start(plans->getPlanStatus(true));
        QVERIFY(pending->wait());
        QCOMPARE(doneWhenNotified, false);
        QCOMPARE(plans->planVersion(), 1);

        fetch();
        QCOMPARE(plans->planVersion(), 1); // same values
        answerWith("devices_used", 2);
        fetch();
        QCOMPARE(plans->planVersion(), 2);
        // These values are left out of the comparison, so a new session time or limit does not
        // raise the version. The key is passed as the message to name the one that failed.
        for (const char* unseen : {"session_remaining_minutes", "reward_data_mb", "data_limit_mb",
                                   "session_data_limit_mb", "session_limit_minutes"}) {
            answerWith(unseen, 7);
            fetch();
            QVERIFY2(plans->planVersion() == 2, unseen);
        }
        answerWith("monthly_remaining_mb", 0); // absent before: "" becomes "0"
        fetch();
        QCOMPARE(plans->planVersion(), 3);
        answerWith("expiry_date", "2026-02-01");
        fetch();
        QCOMPARE(plans->planVersion(), 4);
        QCOMPARE(changed.size(), 4);

        // The signature outlives sessions: the same plan after a new sign-in raises nothing.
        f->signInAsGuest();
        fetch();
        QCOMPARE(plans->planVersion(), 4);
    }

    // Forced fetches that overlap share the one request in flight for the same account: one change
    // of planVersion sets off a forced fetch on every screen that shows the plan.
    void overlappingForcedFetchesShareOneRequest() {
        QSignalSpy changed(plans.get(), &PlanService::planVersionChanged);
        const FakeResponse pro = planAnswer({{"plan_code", "pro"}});
        // Holding the answer keeps the request open while all three callers start; an immediate
        // answer could end it before they overlap.
        f->backend.on("GET", "/user/plan-status", FakeResponse::heldUntilReleased(pro));
        QList<std::shared_ptr<Pending<PlanStatus>>> callers;
        for (int i = 0; i < 3; ++i)
            callers.append(start(plans->getPlanStatus(true)));
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->backend.releaseHeld();
        for (const auto& caller : callers) {
            QVERIFY(caller->wait());
            QVERIFY(!caller->error);
            QCOMPARE(caller->value->planCode, QStringLiteral("pro"));
        }
        // The count of held requests alone could be met before a second request arrives; the total
        // after all callers finish proves there was one.
        QCOMPARE(sent(), 1);
        QCOMPARE(changed.size(), 1);

        // Once it has answered, the next forced fetch asks again.
        f->backend.on("GET", "/user/plan-status", pro);
        fetch();
        QCOMPARE(sent(), 2);

        // A failure reaches every caller that shared the request, and changes nothing.
        f->backend.on("GET", "/user/plan-status",
                      FakeResponse::heldUntilReleased(
                          FakeResponse::json({{"success", false}, {"message", "Try later"}}, 503)));
        // Two callers share the third request. Both get the server's message, and the version
        // stays at 1 from the successful fetches.
        callers = {start(plans->getPlanStatus(true)), start(plans->getPlanStatus(true))};
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->backend.releaseHeld();
        for (const auto& caller : callers) {
            QVERIFY(caller->wait());
            QCOMPARE(caller->errorText(), QStringLiteral("Try later"));
        }
        QCOMPARE(sent(), 3);
        QCOMPARE(plans->planVersion(), 1);

        // Another account never takes over a request made for the one before.
        f->backend.on("GET", "/user/plan-status", FakeResponse::heldUntilReleased(pro));
        // The sign-in happens while the first request is held, so two must be open at once. With
        // three sent earlier that makes five, and index 4 is the one sent for the new account.
        auto before = start(plans->getPlanStatus(true));
        f->signInAsUser();
        auto after = start(plans->getPlanStatus(true));
        QTRY_COMPARE(f->backend.heldCount(), 2);
        f->backend.releaseHeld();
        QVERIFY(before->wait() && after->wait());
        const auto requests = f->backend.requestsTo("GET", "/user/plan-status");
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests.at(4).header("Authorization"), QByteArray("Bearer user-token-0042"));
    }

    void failuresChangeNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("message") << 403 << R"({"success": false, "message": "Account blocked"})"
                                 << "Account blocked";
        // A message that is not text is turned into text, and a missing success field does not
        // stop it from being used.
        QTest::newRow("numeric message") << 400 << R"({"message": 7})"
                                         << "7";
        QTest::newRow("default") << 500 << R"({"success": false, "message": null})"
                                 << "Failed to load plan status";
        // Only a real JSON true counts as success; the text "true" fails even with status 200.
        QTest::newRow("success as text") << 200 << R"({"success": "true", "plan_status": {}})"
                                         << "Failed to load plan status";
        QTest::newRow("html error page") << 500 << "<html>oops</html>"
                                         << "JSON format error";
        QTest::newRow("plan_status not an object") << 200 << R"({"success": true, "plan_status": [1]})"
                                                   << "TypeError";
    }
    void failuresChangeNothing() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        f->backend.on("GET", "/user/plan-status", planAnswer({{"plan_code", "pro"}}));
        fetch();
        // The successful fetch would have set this to true. Turning it over shows whether the
        // failed fetch touches it again.
        f->ads.planAdsEnabled = false;

        f->backend.on("GET", "/user/plan-status",
                      FakeResponse::text(body.toUtf8(), status, "application/json"));
        const QString failure = failureOf(plans->getPlanStatus(true));
        // Compares only the beginning, since an error text may go on with details.
        QVERIFY2(failure.startsWith(error), qPrintable(failure));
        QCOMPARE(f->ads.planAdsEnabled, false);
        QCOMPARE(plans->planVersion(), 1);
        const int before = sent();
        // The earlier plan is still cached after the failure: it comes back with no new request.
        QCOMPARE(fetch(false).planCode, QStringLiteral("pro"));
        QCOMPARE(sent(), before);
    }
};

// Makes a main with a QCoreApplication, so there is an event loop but no display is needed. The
// .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PlanServiceTest)
#include "tst_plan_service.moc"
