// The privileged service's block around a tunnel it starts, with the engine and the firewall as
// doubles: in this process, on a local socket of its own, in virtual time.

#include "app/vpn_service_server.h"
#include "core/logger.h"
#include "support/fake_clock.h"
#include "support/fake_firewall_block.h"
#include "support/fake_vpn_engine.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The endpoint can be chosen so that a test can tell a second block from the first.
Json blockRequest(const char* endpoint = "203.0.113.7") {
    return {{"op", "block_apply"},
            {"rules",
             {{"tunnelInterface", "morvane0"},
              {"tunnelNetworks", {"172.19.0.1/30"}},
              {"destinations", {{{"address", endpoint}, {"port", 443}}}},
              {"localNetworks", {"192.168.0.0/16"}}}}};
}

// The server's details are few here, as the engine is a double and no sing-box reads them.
Json connectRequest() {
    const Json map = {{"host", "sg1.example.test"}, {"port", 443}};
    return {{"op", "connect"}, {"map", map}, {"host", "sg1.example.test"}, {"port", 443}, {"protocol", "vless"}};
}

// No rules give an empty list, so a missing block fails a comparison with an expected endpoint
// instead of being dereferenced.
QStringList endpointsOf(const std::optional<BlockRules>& rules) {
    QStringList out;
    if (rules)
        for (const BlockRules::Destination& destination : rules->destinations)
            out << destination.address.toString();
    return out;
}

} // namespace

// Server, client and doubles live in this one process and are built anew for each row. Time moves
// only as the tests advance the clock, so waits of seconds pass quickly and can be measured
// exactly.
class VpnServiceBlockTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<FakeVpnEngine> engine;
    std::unique_ptr<FakeFirewallBlock> firewall;
    std::unique_ptr<VpnServiceServer> server;
    std::unique_ptr<QLocalSocket> client;
    QByteArray buffer;
    int lastId = 0;

    // Only sends, without waiting, so that a second request can follow while the first is still
    // being worked on. The answers are fetched with answer(), in the order they arrive.
    void send(Json request) {
        request["version"] = 1;
        request["id"] = ++lastId;
        client->write(QByteArray::fromStdString(request.dump()) + '\n');
    }
    // The next answer, moving virtual time on by `step` while it is awaited.
    Json answer(milliseconds step = 50ms) {
        const bool arrived = clock->advanceUntil(
            [this] {
                // Part of a line may arrive first, so the bytes are collected across calls until
                // there is a newline.
                buffer += client->readAll();
                return buffer.contains('\n');
            },
            step);
        if (!arrived)
            return Json{{"ok", false}, {"error", "no answer"}};
        const qsizetype newline = buffer.indexOf('\n');
        const Json message = parseJson(buffer.left(newline));
        buffer.remove(0, newline + 1);
        return message;
    }

private slots:
    void init() {
        QVERIFY(dir.isValid());
        clock = std::make_unique<FakeClock>();
        logger = std::make_unique<Logger>(*clock);
        logger->setCapture(true);
        engine = std::make_unique<FakeVpnEngine>(*clock);
        firewall = std::make_unique<FakeFirewallBlock>(*clock);
        server = std::make_unique<VpnServiceServer>(*logger, *clock, *engine, *firewall, dir.path());
        // init runs again for each row, and the counter gives each server a new name. The process
        // id keeps test runs at the same time apart.
        static int serial = 0;
        const QString name =
            QStringLiteral("morvane-service-block-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        server->listen(name);
        client = std::make_unique<QLocalSocket>();
        client->connectToServer(name);
        QVERIFY(client->waitForConnected(5000));
        buffer.clear();
    }
    // Takes things down in the reverse order of init, so the server goes before the engine,
    // firewall, logger and clock it was given. Left to the next init, the clock would be replaced
    // first, while the old server still used it.
    void cleanup() {
        client.reset();
        server.reset();
        firewall.reset();
        engine.reset();
        logger.reset();
        clock.reset();
    }

    // The block is applied again once sing-box's adapter is there, before the connect is answered;
    // never without a block, nor after a failed start.
    void aStartedTunnelGetsTheWantedBlockAgain_data() {
        QTest::addColumn<bool>("blockWanted");
        QTest::addColumn<bool>("engineStarts");
        QTest::addColumn<int>("adapterAfterMs"); // -1: never
        QTest::addColumn<int>("changesAfterConnect");
        QTest::addColumn<int>("minWaitMs");
        QTest::addColumn<int>("maxWaitMs");
        // The longest time a connect waits for the adapter, in milliseconds. A maximum of bound -
        // 1 means the answer came without waiting it out.
        const int bound = int(VpnServiceServer::kTunnelAdapterWait.count());
        // The adapter never appears, yet the answer has to come before the bound: without a wanted
        // block there is nothing to wait for.
        QTest::newRow("no block wanted") << false << true << -1 << 0 << 0 << bound - 1;
        QTest::newRow("adapter already there") << true << true << 0 << 1 << 0 << bound - 1;
        QTest::newRow("adapter made a moment later") << true << true << 1200 << 1 << 1200 << bound - 1;
        QTest::newRow("adapter never made: applied after the bound") << true << true << -1 << 1 << bound << bound * 2;
        QTest::newRow("sing-box did not start") << true << false << 0 << 0 << 0 << bound - 1;
    }
    void aStartedTunnelGetsTheWantedBlockAgain() {
        QFETCH(bool, blockWanted);
        QFETCH(bool, engineStarts);
        QFETCH(int, adapterAfterMs);
        QFETCH(int, changesAfterConnect);
        QFETCH(int, minWaitMs);
        QFETCH(int, maxWaitMs);

        if (blockWanted) {
            send(blockRequest());
            QCOMPARE(answer().value("ok", false), true);
        }
        // Counted after the first block went in, so the difference below covers only what the
        // connect did.
        const qsizetype before = firewall->changes.size();
        // True at once only for 0. For -1 no timer is set either, and the adapter stays missing
        // for the whole row.
        firewall->adapterPresent = adapterAfterMs == 0;
        std::unique_ptr<ClockTimer> adapterMade;
        if (adapterAfterMs > 0)
            adapterMade = clock->singleShot(milliseconds(adapterAfterMs), [this] { firewall->adapterPresent = true; });
        engine->script({engineStarts});

        const qint64 started = clock->nowMs();
        send(connectRequest());
        const Json reply = answer();
        const qint64 waited = clock->nowMs() - started;
        QCOMPARE(reply.value("ok", false), engineStarts);
        // Counted as the answer arrives: the block went in before it.
        QCOMPARE(firewall->changes.size() - before, changesAfterConnect);
        QVERIFY2(waited >= minWaitMs && waited <= maxWaitMs, qPrintable(QString::number(waited)));
        if (changesAfterConnect > 0) {
            QVERIFY(firewall->changes.last().has_value());
            // The entry at before - 1 is the last change before the connect, the block the user
            // asked for. The new one must have the same rules.
            QCOMPARE(*firewall->changes.last(), *firewall->changes.at(before - 1));
        }
    }

    // A block lifted or moved while the connect waits for the adapter is not undone by it: the
    // change asked for last holds.
    void aChangeWhileWaitingForTheAdapterHolds_data() {
        QTest::addColumn<bool>("lift");
        QTest::newRow("lifted") << true;
        QTest::newRow("moved to another endpoint") << false;
    }
    void aChangeWhileWaitingForTheAdapterHolds() {
        QFETCH(bool, lift);
        send(blockRequest());
        QCOMPARE(answer().value("ok", false), true);
        firewall->adapterPresent = false;
        const auto adapterMade = clock->singleShot(2s, [this] { firewall->adapterPresent = true; });

        send(connectRequest());
        QVERIFY(clock->waitForTimers(2)); // the adapter's timer, and the connect looking for it
        send(lift ? Json{{"op", "block_remove"}} : blockRequest("198.51.100.9"));
        // Steps of 1 ms keep virtual time well short of the adapter's 2 seconds, so this is the
        // answer to the change. The connect is still waiting, and its answer is the next one.
        const Json changed = answer(1ms);
        QCOMPARE(changed.value("ok", false), true);
        QCOMPARE(answer().value("ok", false), true); // the connect

        if (lift) {
            // The last recorded change must be the removal, which has no rules. A connect that
            // applied the old block again would have added one with rules after it.
            QVERIFY(!firewall->inPlace);
            QVERIFY(!firewall->changes.last());
        } else {
            QCOMPARE(endpointsOf(firewall->inPlace), QStringList{"198.51.100.9"});
        }
    }
};

QTEST_GUILESS_MAIN(VpnServiceBlockTest)
#include "tst_vpn_service_block.moc"
