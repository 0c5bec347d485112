#include "services/plan_service.h"
#include "support/service_fixture.h"
#include "ui/plan_loader.h"

#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kPlanPath = QStringLiteral("/user/plan-status");

FakeResponse planAnswer(const char* code) {
    return FakeResponse::json({{"success", true}, {"plan_status", {{"plan_code", code}}}});
}

QString shown(const PlanLoader& loader) {
    return loader.status() ? loader.status()->planCode : QStringLiteral("none");
}

} // namespace

// What a screen shows of the plan: only the latest request's answer, however the answers cross.
class PlanLoaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    std::unique_ptr<PlanService> plans;
    std::unique_ptr<PlanLoader> loader;

private slots:
    void init() {
        f = std::make_unique<ServiceFixture>();
        plans = std::make_unique<PlanService>(f->api, f->clock, f->logger, f->auth, f->ads);
        loader = std::make_unique<PlanLoader>(*plans, nullptr);
        f->signInAsUser();
    }
    void cleanup() {
        loader.reset();
        plans.reset();
        f.reset();
    }

    // A load for one account, then one for the next (requests for different accounts are never
    // shared): the first answer comes first or last, and is dropped either way.
    void theLatestRequestWins_data() {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("older answer first") << true;
        QTest::newRow("older answer last") << false;
    }
    void theLatestRequestWins() {
        QFETCH(bool, olderAnswersFirst);
        QSignalSpy answered(loader.get(), &PlanLoader::answered);
        const FakeResponse newer = planAnswer("pro");
        f->backend.enqueue("GET", kPlanPath, FakeResponse::heldUntilReleased(planAnswer("plus")));
        f->backend.enqueue("GET", kPlanPath, olderAnswersFirst ? FakeResponse::heldUntilReleased(newer) : newer);
        loader->load();
        QTRY_COMPARE(f->backend.heldCount(), 1);
        f->signInAsUser(43, QStringLiteral("user-token-0043"));
        loader->load();
        if (olderAnswersFirst) {
            QTRY_COMPARE(f->backend.heldCount(), 2);
            QCOMPARE(shown(*loader), QStringLiteral("none"));
        } else {
            QVERIFY(answered.wait());
            QCOMPARE(shown(*loader), QStringLiteral("pro"));
        }

        f->backend.releaseHeld(); // in the order received: the older first
        QTRY_COMPARE(f->api.requestsInFlight(), 0);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(shown(*loader), QStringLiteral("pro"));
    }

    // A failed request leaves no status; the status before it does not stay.
    void aFailureLeavesNoStatus() {
        f->backend.on("GET", kPlanPath, planAnswer("pro"));
        loader->load();
        QTRY_COMPARE(shown(*loader), QStringLiteral("pro"));

        QSignalSpy answered(loader.get(), &PlanLoader::answered);
        f->backend.on("GET", kPlanPath, FakeResponse::json({{"success", false}}, 503));
        loader->load();
        QVERIFY(answered.wait());
        QCOMPARE(shown(*loader), QStringLiteral("none"));
    }

    // A status adopted from elsewhere replaces the request on its way.
    void anAdoptedStatusReplacesTheRequestInFlight() {
        f->backend.on("GET", kPlanPath, FakeResponse::heldUntilReleased(planAnswer("plus")));
        loader->load();
        QTRY_COMPARE(f->backend.heldCount(), 1);
        PlanStatus ultra;
        ultra.planCode = QStringLiteral("ultra");
        loader->adopt(ultra);
        QCOMPARE(shown(*loader), QStringLiteral("ultra"));

        f->backend.releaseHeld();
        QTRY_COMPARE(f->api.requestsInFlight(), 0);
        QCOMPARE(shown(*loader), QStringLiteral("ultra"));
    }
};

QTEST_GUILESS_MAIN(PlanLoaderTest)
#include "tst_plan_loader.moc"
