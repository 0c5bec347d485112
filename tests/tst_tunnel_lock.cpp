#include "app/locked_vpn_engine.h"
#include "support/fake_clock.h"
#include "support/fake_vpn_engine.h"
#include "support/test_support.h"

#include <QTemporaryDir>

using namespace morvane;
using namespace morvane::test;

// One tunnel per data folder: a second client (window or `connect`) refuses instead of fighting
// over the adapter, and never stops the first one's tunnel.
class TunnelLockTest : public QObject {
    Q_OBJECT

private slots:
    void secondClientOfAFolderRefusesAndLeavesTheTunnelAlone() {
        QTemporaryDir dir;
        FakeClock clock;
        FakeVpnEngine firstEngine(clock);
        FakeVpnEngine secondEngine(clock);
        const QString lockFile = dir.filePath(QStringLiteral("tunnel.lock"));
        LockedVpnEngine first(firstEngine, lockFile);
        LockedVpnEngine second(secondEngine, lockFile);

        QVERIFY(run(first.connect(Json::object(), QStringLiteral("h"), 443, QStringLiteral("vless"))));
        QVERIFY(!run(second.connect(Json::object(), QStringLiteral("h"), 443, QStringLiteral("vless"))));
        QVERIFY2(second.engineLastError().contains(QStringLiteral("is using the tunnel of this data folder")),
                 qPrintable(second.engineLastError()));
        QCOMPARE(secondEngine.stops(), 0);

        run(second.disconnect()); // e.g. the second window's exit clean-up
        QCOMPARE(secondEngine.stops(), 0);
        QVERIFY(first.isRunning());

        run(first.disconnect());
        QCOMPARE(firstEngine.stops(), 1);
        QVERIFY(run(second.connect(Json::object(), QStringLiteral("h"), 443, QStringLiteral("vless"))));
        QVERIFY(second.engineLastError().isEmpty() ||
                second.engineLastError() == secondEngine.engineLastError());
        run(second.disconnect());
    }

    void nobodyHoldingTheLockStillCleansUpLeftovers() {
        QTemporaryDir dir;
        FakeClock clock;
        FakeVpnEngine engine(clock);
        LockedVpnEngine tunnel(engine, dir.filePath(QStringLiteral("tunnel.lock")));
        run(tunnel.disconnect());
        QCOMPARE(engine.stops(), 1);
    }
};

QTEST_GUILESS_MAIN(TunnelLockTest)
#include "tst_tunnel_lock.moc"
