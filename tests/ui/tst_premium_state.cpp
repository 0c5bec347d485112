/*
 * Checks what the Premium page's state shows and when it fetches, by calling the state directly
 * without loading a window. The tests that need a plan set the identity and the backend's answer
 * first and then start the page, because starting it sends a plan request. They wait until the
 * expected number of requests went out and nothing is in flight, and then read the page, polling
 * where it takes the answer in a little later. The remaining checks cover the plan cards and
 * links, which need no request.
 */
#include "ui/navigator.h"
#include "ui/screens/premium/plans_page_state.h"
#include "ui/screens/premium/premium_screen_state.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Adds shortcuts to the general fixture. Both references are bound from `ui`, which belongs to the
// base class and is therefore built before them.
struct Fixture : UiFixture {
    PremiumScreenState& page = *ui.premium();
    Navigator& nav = *ui.navigator();

    int planRequests() const { return backend.count("GET", QStringLiteral("/user/plan-status")); }
    // Waits until `count` plan requests went out and nothing is in flight.
    bool answered(int count) {
        // The order matters: settle(0) is asked only once enough requests went out, since nothing
        // is in flight before the first one either. More requests than `count` also pass, so tests
        // that care compare planRequests() themselves.
        return QTest::qWaitFor([&] { return planRequests() >= count && settle(0); });
    }
    void serveFailingPlan() {
        backend.on("GET", QStringLiteral("/user/plan-status"),
                   FakeResponse::json({{"success", false}, {"message", "down"}}, 500));
    }
};

} // namespace

// Holds the fixture by pointer, so that each test and each data row gets a new one with its own
// backend, cache and request count.
class PremiumStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    // QtTest also calls this after a failed check, so nothing of one row reaches the next.
    void cleanup() { f.reset(); }

    // What the current-plan card shows, for each identity and plan answer.
    void card_data() {
        QTest::addColumn<QString>("identity"); // "none", "guest" or "user"
        QTest::addColumn<QString>("code");     // "" for a failed request
        // What isGuest() must report, which is not the same as the identity: without any identity
        // the page counts as a guest's too.
        QTest::addColumn<bool>("guest");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QString login = QStringLiteral("Login to sync your account and plan status.");
        const QString free = QStringLiteral("You are currently using the free plan.");
        QTest::newRow("guest") << "guest"
                               << "guest" << true << int(Tone::PlanOther) << "Your VPN Plan" << login;
        QTest::newRow("no identity, failed")
            << "none"
            << "" << true << int(Tone::PlanOther) << "Your VPN Plan" << login;
        // The same failure reads differently by identity: a signed-in user falls back to the free
        // card, the row above to the guest's.
        QTest::newRow("user, failed: free") << "user"
                                            << "" << false << int(Tone::PlanFree) << "Your VPN Plan" << free;
        QTest::newRow("free") << "user"
                              << "free" << false << int(Tone::PlanFree) << "Your VPN Plan" << free;
        // The capital in "Pro" is deliberate: the tone must still be that of "pro". The expiry is
        // served as "2026-02-01T10:00:00" and shown without its time.
        QTest::newRow("Pro Monthly") << "user"
                                     << "Pro" << false << int(Tone::PlanPro) << "PRO MONTHLY Active"
                                     << "Current package expires: 2026-02-01";
        QTest::newRow("plus") << "user"
                              << "plus" << false << int(Tone::PlanPlus) << "PRO MONTHLY Active"
                              << "Current package expires: 2026-02-01";
        QTest::newRow("ultra") << "user"
                               << "ultra" << false << int(Tone::PlanUltra) << "PRO MONTHLY Active"
                               << "Current package expires: 2026-02-01";
        // This row is served the same name and expiry as the paid ones. Neither makes a plan paid,
        // so an unlisted code gets the free text with the neutral tone.
        QTest::newRow("trial") << "user"
                               << "trial" << false << int(Tone::PlanOther) << "Your VPN Plan" << free;
    }
    void card() {
        QFETCH(QString, identity);
        QFETCH(QString, code);
        QFETCH(bool, guest);
        QFETCH(int, tone);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        if (identity == QLatin1String("guest"))
            f->signInAsGuest();
        else if (identity == QLatin1String("user"))
            f->signInAsUser();
        // The rows with an answer differ in the code alone, so a difference between their cards
        // comes from the code.
        if (code.isEmpty())
            f->serveFailingPlan();
        else
            f->servePlan(
                Fixture::plan(code, {{"plan_name", "Pro Monthly"}, {"expiry_date", "2026-02-01T10:00:00"}}));
        f->page.start();
        QVERIFY(f->answered(1));
        QTRY_COMPARE(f->page.title(), title);
        QCOMPARE(f->page.isGuest(), guest);
        // An answer that changes the plan sets off the page's next fetch, which shares the request
        // in flight: the page shows its answer once that fetch resumes.
        QTRY_COMPARE(int(f->page.planTone()), tone);
        QCOMPARE(f->page.subtitle(), subtitle);
        // The expected value is read off the title: "PRO MONTHLY Active" ends with " Active" and
        // is paid, "Your VPN Plan" is not.
        QCOMPARE(f->page.paid(), title.endsWith(QLatin1String(" Active")));
    }

    void paidWithoutExpiryIsNotActive() {
        f->signInAsUser();
        // Served without an expiry date. The plan still counts as paid and keeps the expiry line,
        // with "Not active" in place of the date.
        f->servePlan(Fixture::plan(QStringLiteral("plus")));
        f->page.start();
        QVERIFY(f->answered(1));
        QTRY_COMPARE(f->page.subtitle(), QStringLiteral("Current package expires: Not active"));
    }

    // Both counters fetch again; a refresh keeps the previous status until it answers; a failed
    // one falls back to the card without a status.
    void bothCountersRefreshTheCard() {
        f->signInAsUser();
        f->servePlan(Fixture::plan(QStringLiteral("free")));
        f->page.start();
        QVERIFY(f->answered(1));
        QTRY_COMPARE(f->page.planTone(), Tone::PlanFree);

        // The answer is held back so that the page can be looked at while its refresh is under
        // way.
        f->backend.on("GET", QStringLiteral("/user/plan-status"),
                      FakeResponse::heldUntilReleased(
                          FakeResponse::json({{"success", true}, {"plan_status", Fixture::plan("pro")}})));
        // The cache is emptied before the signal, so that the fetch the signal sets off has to go
        // to the backend.
        f->plans.invalidateCache();
        emit f->plans.planVersionChanged();
        QTRY_COMPARE(f->backend.heldCount(), 1);
        QCOMPARE(f->page.planTone(), Tone::PlanFree); // the previous status holds meanwhile
        f->backend.releaseHeld();
        QTRY_COMPARE(f->page.planTone(), Tone::PlanPro);
        // One request from the start and one from the signal; a second fetch for the same change
        // would show here.
        QCOMPARE(f->planRequests(), 2);

        // Must come before signInAsGuest(), which sets off the fetch that is to fail.
        f->serveFailingPlan();
        f->signInAsGuest(); // raises authVersion
        QVERIFY(f->answered(3));
        QVERIFY(f->page.isGuest());
        // With no status left, the code comes from the identity. The tone moving from PlanPro to
        // PlanOther shows that the old status was dropped.
        QTRY_COMPARE(f->page.planCode(), QStringLiteral("guest"));
        QCOMPARE(f->page.planTone(), Tone::PlanOther);
    }

    // Login / Register opens the sign-in page and fetches again once it has closed; the plans page
    // fetches on each opening.
    void loginAndPlansPageFetchAgain() {
        f->page.start();
        QVERIFY(f->answered(1));
        QSignalSpy opened(&f->nav, &Navigator::openRequested);
        f->page.openLogin();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<Navigator::Page>(), Navigator::Page::Login);
        // Opening the sign-in page must not fetch by itself; the count stays at the one request
        // from the start.
        QVERIFY(f->settle(0));
        QCOMPARE(f->planRequests(), 1);
        PageState* signIn = opened.at(0).at(1).value<PageState*>();
        QVERIFY(signIn);
        // Puts a second sign-in page over the one the Premium page opened. The first back() closes
        // this one, the next closes the page's own, and that closing is what the second request
        // answers to.
        f->nav.open(Navigator::Page::Login);
        f->nav.back(); // a sign-in page not opened from here
        f->nav.back();
        QVERIFY(f->answered(2));
        f->nav.back(); // nothing left to close: one fetch
        auto* plans = f->nav.open<PlansPageState>(Navigator::Page::Plans);
        // The plans page must have an overview of its own and not share the tab's. The cast gives
        // both sides the same base type for the comparison.
        QVERIFY(plans && plans->overview() != static_cast<PlanOverview*>(&f->page));
        QVERIFY(f->answered(3));
        // Three in all: the start, the closing of the page's own sign-in page and the opening of
        // the plans page. The foreign sign-in page and the extra back() added none.
        QCOMPARE(f->planRequests(), 3);
    }

    void plansAndLinksAreFixed() {
        const QVariantList cards = f->page.planCards();
        QCOMPARE(cards.size(), 3);
        QStringList names;
        for (const QVariant& card : cards)
            names << card.toMap().value(QStringLiteral("name")).toString();
        // The order is part of the check, as the cards are drawn from this list; index 2 below
        // relies on ULTRA being last.
        QCOMPARE(names, QStringList({"PLUS", "PRO", "ULTRA"}));
        const QVariantMap ultra = cards.at(2).toMap();
        QCOMPARE(ultra.value(QStringLiteral("tone")).value<Tone::Value>(), Tone::PlanUltra);
        QCOMPARE(ultra.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Maximum access for users who need more devices."));
        QCOMPARE(ultra.value(QStringLiteral("features")).toStringList(),
                 QStringList({"Unlimited data", "No ads", "Up to 3 devices", "Priority support"}));

        // Set after the page was built, so the page has to read the addresses when a link is
        // opened and not keep earlier ones.
        f->config.websiteUrl = QStringLiteral("https://site.example");
        f->config.facebookUrl = QStringLiteral("https://facebook.example/site");
        f->config.supportUrl = QStringLiteral("https://site.example/support");
        f->page.openWebsite();
        f->page.openFacebook();
        f->page.openSupport();
        QCOMPARE(f->urlLauncher.opened,
                 QList<QUrl>({QUrl("https://site.example"), QUrl("https://facebook.example/site"),
                              QUrl("https://site.example/support")}));
    }
};

QTEST_MAIN(PremiumStateTest)
#include "tst_premium_state.moc"
