// The user's connect, as the power button, the tray, the command line and the connect on start
// all ask for it: fresh settings and plan first, an unpaid plan refused before the controller
// hears of it, then the controller's own connect.
#include "services/app_settings_service.h"
#include "services/user_connect.h"
#include "support/controller_fixture.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

struct Fixture : ControllerFixture {
    AppSettingsService appSettings{api, clock, ads};
    UserConnect userConnect{appSettings, plans, controller};

    Fixture() {
        backend.on("GET", QStringLiteral("/app/settings"),
                   FakeResponse::json({{"success", true}, {"ads", Json::object()}}));
    }

    QStringList paths() const {
        QStringList out;
        for (const RecordedRequest& request : backend.requests())
            out.append(QString::fromLatin1(request.method) + u' ' + request.path);
        return out;
    }
};

} // namespace

class TestUserConnect : public QObject {
    Q_OBJECT

private slots:
    void onlyPaidPlansReachTheController_data() {
        QTest::addColumn<QString>("planCode");
        QTest::addColumn<bool>("paid");
        QTest::newRow("pro") << "pro" << true;
        QTest::newRow("upper-case plus") << "PLUS" << true;
        QTest::newRow("ultra") << "ultra" << true;
        QTest::newRow("free") << "free" << false;
        QTest::newRow("guest") << "guest" << false;
        QTest::newRow("none") << "" << false;
    }
    void onlyPaidPlansReachTheController() {
        QFETCH(QString, planCode);
        QFETCH(bool, paid);
        Fixture f;
        f.servePlan(Fixture::plan(planCode));

        auto pending = start(f.userConnect.connect());
        if (paid) {
            QVERIFY(f.waitForWait(VpnController::kSettleWait));
            f.clock.advance(VpnController::kSettleWait);
        }
        QVERIFY(pending->wait());
        QCOMPARE(bool(pending->error), !paid);
        if (!paid) {
            QCOMPARE(pending->errorText(), UserConnect::kUpgradeMessage);
            QCOMPARE(f.paths(), (QStringList{"GET /app/settings", "GET /user/plan-status"}));
        }
        QCOMPARE(f.controller.isConnected(), paid);
        QCOMPARE(int(f.engine.starts().size()), paid ? 1 : 0);
    }

    // Settings, then the plan, both fetched afresh, before the controller's own plan check and its
    // fresh catalogue.
    void settingsAndPlanComeFirstAndFresh() {
        Fixture f;
        run(f.appSettings.fetchSettings(false)); // a cached copy is not enough
        f.backend.clearRequests();
        auto pending = start(f.userConnect.connect());
        QVERIFY(f.waitForWait(VpnController::kSettleWait));
        f.clock.advance(VpnController::kSettleWait);
        QVERIFY(pending->wait());
        const QStringList paths = f.paths();
        QVERIFY(paths.size() >= 4);
        QCOMPARE(paths.mid(0, 4), (QStringList{"GET /app/settings", "GET /user/plan-status",
                                               "GET /user/plan-status", "GET /app/servers"}));
    }

    void aFailedSettingsFetchStopsBeforeThePlan() {
        Fixture f;
        f.backend.on("GET", QStringLiteral("/app/settings"), FakeResponse::json({{"success", false}}, 503));
        const QString failure = failureOf(f.userConnect.connect());
        QCOMPARE(failure, QStringLiteral("Failed to load app settings"));
        QCOMPARE(f.backend.count("GET", "/user/plan-status"), 0);
        QCOMPARE(int(f.engine.starts().size()), 0);
    }
};

QTEST_GUILESS_MAIN(TestUserConnect)
#include "tst_user_connect.moc"
