/*
 * Checks how smart connect picks a server, and what it does when a connection already exists, is
 * being made or is ended by the user meanwhile. A test scripts the fixture's fake backend,
 * connector and engine, starts the call and then moves a virtual clock until the returned task is
 * done. Results are read from the controller's state, its status messages, its log and the
 * requests the fakes recorded. The scripts have to be in place before the call starts, since the
 * search begins to use them at once.
 */
#include "support/controller_fixture.h"

#include <QSet>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Fixture = ControllerFixture;
using Outcome = FakeTcpConnector::Outcome;

constexpr int kNone = -1; // the server cannot be reached

// A server of the table: its catalogue entry and how long each of its three connects takes.
struct Candidate {
    qint64 id;
    QString health;
    int milliseconds;
    int load = 0;
    int priority = 1;
};

} // namespace

// Lets QFETCH read the whole list back as one column. The macro specialises a template and has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Candidate>)

class VpnControllerSmartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Moves virtual time in small steps until the task ends (backend calls finish in real time
    // meanwhile, far inside their time-outs).
    template<typename T> bool drive(const std::shared_ptr<Pending<T>>& pending) {
        // 3000 steps of 10 ms allow 30 s of virtual time, so a task that never ends makes the test
        // fail instead of hanging.
        for (int step = 0; step < 3000 && !pending->done; ++step) {
            // Virtual time stands still while a backend call is on its way: a slow machine must
            // not turn into a time-out.
            if (!QTest::qWaitFor([this] { return f->api.requestsInFlight() == 0; }, 10000))
                return false;
            // The zero wait after each step runs the events that the step set off, so that
            // follow-up waits are in place before the clock moves again.
            f->clock.advance(10ms);
            QTest::qWait(0);
        }
        return pending->done;
    }
    bool smartConnect() { return drive(start(f->controller.smartConnect())); }

private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void picksByHealthThenLatencyThenLoadThenPriority_data() {
        QTest::addColumn<QList<Candidate>>("candidates");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<QString>("latency");
        // Server 1 wins with 200 ms against 20 ms, because health is compared before latency.
        QTest::newRow("health before latency")
            << QList<Candidate>{{1, "healthy", 200}, {2, "unknown", 20}} << qint64(1) << "200 ms";
        QTest::newRow("latency among equal health")
            << QList<Candidate>{{1, "healthy", 80}, {2, "healthy", 30}} << qint64(2) << "30 ms";
        QTest::newRow("unreachable ranks after any latency")
            << QList<Candidate>{{1, "healthy", kNone}, {2, "healthy", 900}} << qint64(2) << "900 ms";
        // The last two numbers are load and priority: server 2 wins on load 10 against 20,
        // although its priority 5 would lose to 1.
        QTest::newRow("lower load on equal health and latency")
            << QList<Candidate>{{1, "healthy", 50, 20, 1}, {2, "healthy", 50, 10, 5}} << qint64(2) << "50 ms";
        QTest::newRow("then lower priority")
            << QList<Candidate>{{1, "healthy", 50, 10, 5}, {2, "healthy", 50, 10, 2}} << qint64(2) << "50 ms";
        // Without any latency the choice falls back on health, so 2 beats 1. The latency is then
        // written as "-- ms" and the connect is still tried.
        QTest::newRow("nothing reachable")
            << QList<Candidate>{{1, "unknown", kNone}, {2, "healthy", kNone}} << qint64(2) << "-- ms";
    }
    void picksByHealthThenLatencyThenLoadThenPriority() {
        QFETCH(QList<Candidate>, candidates);
        QFETCH(qint64, chosen);
        QFETCH(QString, latency);
        QList<Json> catalogue;
        for (const Candidate& c : candidates) {
            catalogue.append(Fixture::server(c.id, QStringLiteral("S%1").arg(c.id), "Singapore",
                                             {{"health_status", toStd(c.health)},
                                              {"load_percent", c.load},
                                              {"priority_order", c.priority}}));
            // A server is measured with three connects, so the same outcome is scripted three
            // times. Three times 30 ms gives 30 ms whichever way the three are combined.
            const Outcome once = c.milliseconds == kNone
                                     ? Outcome::failAfter(0ms)
                                     : Outcome::connectAfter(milliseconds(c.milliseconds));
            f->connector.script(QStringLiteral("s%1.example.net").arg(c.id), 443, {once, once, once});
        }
        // Not connectable: never measured.
        catalogue.append(Fixture::server(9, "Down", "Singapore", {{"health_status", "down"}}));
        f->serveCatalogue(catalogue);

        QVERIFY(smartConnect());
        const QString name = QStringLiteral("S%1").arg(chosen);
        QVERIFY(f->logged(QStringLiteral("SMART CONNECT: selected %1 latency=%2").arg(name, latency)));
        const qsizetype found = f->statuses.indexOf("Finding fastest server...");
        QCOMPARE(
            f->statuses.mid(found, 3),
            QStringList({"Finding fastest server...", "Fastest server: " + name, "Preparing connection..."}));
        QVERIFY(f->controller.isConnected());
        QCOMPARE(f->controller.selectedServerId(), chosen);
        QCOMPARE(f->engine.starts().first().host, QStringLiteral("s%1.example.net").arg(chosen));
        // Every connectable server is measured, side by side: each one's first connect starts
        // before anyone's second.
        const auto requests = f->connector.requests();
        // Two candidates give six requests, and server 9 adds none. The recorded order shows the
        // overlap: the first two entries have to name two different hosts, while measuring one
        // server after the other would put s1 there twice.
        QCOMPARE(requests.size(), 3 * candidates.size());
        QSet<QString> first;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            first.insert(requests[i].first);
        QCOMPARE(first.size(), candidates.size());
        QVERIFY(!first.contains("s9.example.net"));
    }

    void disconnectsFirstWhenConnected_data() {
        QTest::addColumn<QString>("catalogueAfter");
        QTest::addColumn<QString>("status");
        QTest::newRow("a server to go to") << "fine"
                                           << "Connected via Main";
        QTest::newRow("nothing connectable") << "down"
                                             << "No available server right now. Please try again later.";
        QTest::newRow("catalogue unreachable") << "unreachable"
                                               << "Failed to load servers";
    }
    void disconnectsFirstWhenConnected() {
        QFETCH(QString, catalogueAfter);
        QFETCH(QString, status);
        f->connector.setDefault(Outcome::connectAfter(40ms));
        QVERIFY(f->connectNow());
        QVERIFY(f->tick(61)); // past the catalogue's cache
        if (catalogueAfter == "down")
            f->serveCatalogue({Fixture::server(7, "SG 1", "Singapore", {{"status", "OFFLINE"}})});
        if (catalogueAfter == "unreachable")
            f->backend.on("GET", "/app/servers", FakeResponse::text("<html>down</html>", 503));

        QVERIFY(smartConnect());
        QCOMPARE(f->endReasons(), QStringList{"smart_connect"});
        // The old connection is ended in all three rows, even where no other can follow, so a
        // failed search leaves the user disconnected.
        QCOMPARE(f->engine.stops(), 1);
        QCOMPARE(f->controller.statusMessage(), status);
        QCOMPARE(f->controller.isConnected(), catalogueAfter == "fine");
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->logged("SMART CONNECT ERROR: " + status), catalogueAfter != "fine");
    }

    // The user's disconnect while the search runs, or while the old connection is still closing,
    // ends the search: no server is chosen and nothing connects afterwards.
    void aDisconnectEndsTheSearch_data() {
        QTest::addColumn<bool>("whileClosing");
        QTest::newRow("while measuring") << false;
        QTest::newRow("while the old connection closes") << true;
    }
    void aDisconnectEndsTheSearch() {
        QFETCH(bool, whileClosing);
        if (whileClosing) {
            QVERIFY(f->connectNow());
            // The held reply keeps the old connection in its closing stage until releaseHeld(), so
            // the user's disconnect arrives right there.
            f->backend.on("POST", "/sessions/end",
                          FakeResponse::heldUntilReleased(FakeResponse::json({{"success", true}})));
        }
        // Set only after connectNow(). With the clock standing still, a connect of 2 s cannot
        // finish, so the search is still measuring when the disconnect comes.
        f->connector.setDefault(Outcome::connectAfter(2s));
        const qsizetype startsBefore = f->engine.starts().size();
        auto smart = start(f->controller.smartConnect());
        if (whileClosing)
            QVERIFY(QTest::qWaitFor([this] { return f->backend.count("POST", "/sessions/end") > 0; }));
        else
            QVERIFY(QTest::qWaitFor([this] { return !f->connector.requests().isEmpty(); }));

        auto userDisconnect = start(f->controller.disconnect(true));
        // Let go before drive(), which moves the clock only while no backend call is in flight.
        f->backend.releaseHeld();
        QVERIFY(drive(userDisconnect));
        QVERIFY(drive(smart));
        // Ten more seconds of virtual time give a late connect the chance to show itself.
        QVERIFY(f->tick(10));

        QVERIFY(!f->controller.isConnected());
        QVERIFY(!f->controller.isConnecting());
        QCOMPARE(f->engine.starts().size(), startsBefore);
        QCOMPARE(f->controller.statusMessage(), QStringLiteral("Disconnected"));
        QVERIFY(f->logged("SMART CONNECT CANCELLED: the connection was ended or replaced meanwhile"));
    }

    void doesNothingWhileAConnectRuns() {
        f->engine.setConnectDelay(3s);
        auto connecting = start(f->controller.connect());
        QVERIFY(f->waitForWait(3s));
        const QStringList before = f->statuses;
        auto smart = start(f->controller.smartConnect());
        // Ends without any virtual time passing, while the connect is still waiting.
        QVERIFY(smart->wait());
        QCOMPARE(f->statuses, before);
        QCOMPARE(f->backend.count("GET", "/app/servers"), 1);
        QVERIFY(f->connector.requests().isEmpty());
        QVERIFY(f->controller.isConnecting());
        // The first connect goes on undisturbed: it passes the engine's delay and then the settle
        // wait, in that order, each needing its own step of the clock.
        f->clock.advance(3s);
        QVERIFY(f->waitForWait(VpnController::kSettleWait));
        f->clock.advance(VpnController::kSettleWait);
        QVERIFY(connecting->wait());
        QVERIFY(f->controller.isConnected());
    }
};

QTEST_GUILESS_MAIN(VpnControllerSmartTest)
#include "tst_vpn_controller_smart.moc"
