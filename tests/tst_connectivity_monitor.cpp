/*
 * Checks how NetworkInformationMonitor turns Qt's reachability and transport medium into a list of
 * kind names, and when it announces one through connectivityChanged. The mapping is tested as a
 * plain table through kindsFor(), without a backend. The signal path is tested by emitting on Qt's
 * shared QNetworkInformation object and counting what a spy on the monitor receives. The tests
 * share one capturing logger, emptied before each of them.
 */
#include "core/logger.h"
#include "platform/connectivity_monitor.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;
using namespace morvane::test;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

class ConnectivityMonitorTest : public QObject {
    Q_OBJECT

    FakeClock clock;
    // Built from clock, so clock has to be declared above it.
    Logger logger{clock};

private slots:
    void init() {
        logger.setCapture(true);
        logger.clearCaptured();
    }

    // Runs first: the system's backend, once loaded, stays loaded for the whole process.
    void withoutBackendLogsOnceAndReportsNothing() {
        if (QNetworkInformation::instance())
            QSKIP("a network information backend is already loaded");
        NetworkInformationMonitor monitor(logger, QStringLiteral("no-such-backend"));
        QSignalSpy events(&monitor, &ConnectivityMonitor::connectivityChanged);
        monitor.start();
        // A second start() must not repeat the notice: the list compared below holds exactly one
        // line.
        monitor.start();
        QCOMPARE(logger.captured(),
                 QStringList{"CONNECTIVITY: no network information backend; network changes are not seen"});
        // Delivers events that start() may have queued, so that a late report would be counted
        // too.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(events.count(), 0);
    }

    void kinds_data() {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<Medium>("medium");
        QTest::addColumn<QStringList>("kinds");
        // The medium is still WiFi here: being disconnected outranks it.
        QTest::newRow("offline") << Reachability::Disconnected << Medium::WiFi << QStringList{"none"};
        QTest::newRow("wifi") << Reachability::Online << Medium::WiFi << QStringList{"wifi"};
        QTest::newRow("ethernet, local only")
            << Reachability::Local << Medium::Ethernet << QStringList{"ethernet"};
        QTest::newRow("cellular") << Reachability::Site << Medium::Cellular << QStringList{"mobile"};
        QTest::newRow("bluetooth") << Reachability::Online << Medium::Bluetooth << QStringList{"bluetooth"};
        QTest::newRow("unknown medium") << Reachability::Online << Medium::Unknown << QStringList{"other"};
        QTest::newRow("unknown state is not a loss")
            << Reachability::Unknown << Medium::Unknown << QStringList{"other"};
    }
    void kinds() {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(QStringList, kinds);
        QCOMPARE(NetworkInformationMonitor::kindsFor(reachability, medium), kinds);
    }

    // The real backend's signals reach listeners as kinds, each change once.
    void systemBackendReportsChanges() {
        NetworkInformationMonitor monitor(logger);
        monitor.start();
        QNetworkInformation* info = QNetworkInformation::instance();
#ifdef Q_OS_WIN
        // Windows always has its network list manager: without its backend the client would not
        // see the network come back.
        QVERIFY2(info, "the network list manager's backend did not load");
#else
        if (!info)
            QSKIP("no network information backend loads on this machine");
#endif
        QVERIFY(logger.captured().isEmpty());

        QSignalSpy events(&monitor, &ConnectivityMonitor::connectivityChanged);
        // Brings the monitor to a known state. Whether this emits an event depends on the state
        // the machine was in, so the spy is emptied afterwards.
        emit info->reachabilityChanged(Reachability::Online);
        events.clear();

        emit info->reachabilityChanged(Reachability::Disconnected);
        // The same state again adds no event, so the count stays at 1.
        emit info->reachabilityChanged(Reachability::Disconnected);
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).toStringList(), QStringList{"none"});

        emit info->reachabilityChanged(Reachability::Online);
        QCOMPARE(events.count(), 2);
        // Emitting the signal does not change the object's own medium, so the expected kind is
        // worked out from this machine: "wifi" on one, "ethernet" on another.
        QCOMPARE(events.at(1).at(0).toStringList(),
                 NetworkInformationMonitor::kindsFor(Reachability::Online, info->transportMedium()));
    }
};

QTEST_GUILESS_MAIN(ConnectivityMonitorTest)
#include "tst_connectivity_monitor.moc"
