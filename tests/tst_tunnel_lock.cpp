#include "app/locked_vpn_engine.h"
#include "support/fake_clock.h"
#include "support/fake_vpn_engine.h"
#include "support/test_support.h"

#include <QTemporaryDir>

using namespace morvane;
using namespace morvane::test;

// One tunnel per configuration folder: a second client (window or `connect`) refuses instead of
// fighting over the adapter, and never stops the first one's tunnel.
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
        QVERIFY2(
            second.engineLastError().contains(QStringLiteral("is using the tunnel. Disconnect it first.")),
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

    // The lock lives in the configuration folder: one that cannot be trusted fails the connect with
    // the reason, and a disconnect leaves everything alone.
    void untrustedLockFolderFailsTheConnect() {
        QTemporaryDir dir;
        FakeClock clock;
        FakeVpnEngine engine(clock);
        LockedVpnEngine tunnel(engine, dir.filePath(QStringLiteral("folder/tunnel.lock")),
                               [] { throw Error(QStringLiteral("/run/x/folder belongs to another user")); });
        QVERIFY(!run(tunnel.connect(Json::object(), QStringLiteral("h"), 443, QStringLiteral("vless"))));
        QCOMPARE(tunnel.engineLastError(),
                 QStringLiteral("Failed to start sing-box: /run/x/folder belongs to another user"));
        QVERIFY(engine.starts().isEmpty());
        run(tunnel.disconnect());
        QCOMPARE(engine.stops(), 0);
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
