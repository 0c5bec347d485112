// The rules of reconnecting by itself, without a controller: when an attempt may be scheduled, its
// delays and their end, what the switch and the user's disconnect call off, and what is stored.
#include "platform/preferences.h"
#include "services/auto_reconnect.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class AutoReconnectTest : public QObject {
    Q_OBJECT

    struct World {
        QTemporaryDir dir;
        FakeClock clock;
        IniPreferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
        AutoReconnect reconnect{clock, preferences};
        int attemptsRun = 0;

        AutoReconnect::Decision schedule(bool paid = true, bool down = true, milliseconds* delay = nullptr) {
            return reconnect.schedule(
                paid, down, [this] { ++attemptsRun; }, delay);
        }
    };

private slots:
    void restoresWithDefaultsAndStoredValues() {
        World w;
        w.reconnect.restore();
        QVERIFY(w.reconnect.enabled());
        QVERIFY(w.reconnect.manualDisconnect()); // nothing reconnects before a first connection
        QVERIFY(!w.reconnect.eligible());
        QCOMPARE(w.schedule(), AutoReconnect::Decision::NotNow);

        w.reconnect.markConnected(true);
        w.reconnect.setEnabled(false);
        World again;
        again.preferences.setBool(AutoReconnect::Keys::manualDisconnect, false);
        again.preferences.setBool(AutoReconnect::Keys::eligible, true);
        again.preferences.setBool(AutoReconnect::Keys::enabled, false);
        again.reconnect.restore();
        QVERIFY(!again.reconnect.enabled());
        QVERIFY(!again.reconnect.manualDisconnect());
        QVERIFY(again.reconnect.eligible());
        QCOMPARE(w.preferences.getBool(AutoReconnect::Keys::eligible), std::optional<bool>(true));
        QCOMPARE(w.preferences.getBool(AutoReconnect::Keys::manualDisconnect), std::optional<bool>(false));
        QCOMPARE(w.preferences.getBool(AutoReconnect::Keys::enabled), std::optional<bool>(false));
    }

    // Five attempts after a loss, 0, 10, 30, 60 and 60 s after the one before ended; then none.
    void delaysGrowThenGiveUp() {
        World w;
        w.reconnect.markConnected(true);
        QList<milliseconds> delays;
        for (int i = 0; i < 5; ++i) {
            milliseconds delay{-1};
            QCOMPARE(w.schedule(true, true, &delay), AutoReconnect::Decision::Scheduled);
            QVERIFY(w.reconnect.pending());
            QCOMPARE(w.schedule(), AutoReconnect::Decision::NotNow); // one at a time
            delays.append(delay);
            w.clock.advance(delay);
            QCOMPARE(w.attemptsRun, i + 1);
            w.reconnect.attemptEnded();
        }
        QCOMPARE(delays, QList<milliseconds>({0s, 10s, 30s, 60s, 60s}));
        QCOMPARE(w.schedule(), AutoReconnect::Decision::GaveUp);
        QCOMPARE(w.clock.pendingTimers(), 0);

        w.reconnect.connectionUp(); // a success starts the count again
        milliseconds delay{-1};
        QCOMPARE(w.schedule(true, true, &delay), AutoReconnect::Decision::Scheduled);
        QCOMPARE(delay, 0ms);
    }

    void scheduledOnlyWhenEveryConditionHolds_data() {
        QTest::addColumn<QString>("missing");
        QTest::newRow("switch off") << "switch";
        QTest::newRow("unpaid plan") << "paid";
        QTest::newRow("not eligible") << "eligible";
        QTest::newRow("the user disconnected") << "manual";
        QTest::newRow("the connection is up") << "down";
    }
    void scheduledOnlyWhenEveryConditionHolds() {
        QFETCH(QString, missing);
        World w;
        w.reconnect.markConnected(missing != "eligible");
        if (missing == "switch")
            w.reconnect.setEnabled(false);
        if (missing == "manual")
            w.reconnect.markManualDisconnect();
        QCOMPARE(w.schedule(missing != "paid", missing != "down"), AutoReconnect::Decision::NotNow);
        QCOMPARE(w.clock.pendingTimers(), 0);
        QVERIFY(!w.reconnect.pending());
    }

    // The switch turned off, or the user's disconnect, cancel the attempt that waits and call off
    // one already running; a disconnect that is not the user's only cancels the waiting one.
    void callingOff_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("calledOff");
        QTest::newRow("switch off") << "switch" << true;
        QTest::newRow("user's disconnect") << "manual" << true;
        QTest::newRow("other disconnect") << "cancel" << false;
    }
    void callingOff() {
        QFETCH(QString, how);
        QFETCH(bool, calledOff);
        World w;
        w.reconnect.markConnected(true);
        QCOMPARE(w.schedule(), AutoReconnect::Decision::Scheduled);
        w.clock.advance(0ms); // the first attempt runs
        w.reconnect.attemptEnded();
        QCOMPARE(w.schedule(), AutoReconnect::Decision::Scheduled); // the second waits 10 s
        const quint64 round = w.reconnect.round();
        if (how == "switch")
            w.reconnect.setEnabled(false);
        else if (how == "manual")
            w.reconnect.markManualDisconnect();
        else
            w.reconnect.cancelWaiting();
        QVERIFY(!w.reconnect.pending());
        QCOMPARE(w.clock.pendingTimers(), 0);
        w.clock.advance(60s);
        QCOMPARE(w.attemptsRun, 1);
        QCOMPARE(w.reconnect.round() != round, calledOff);
        if (how == "manual") {
            QCOMPARE(w.reconnect.attempts(), 0);
            QCOMPARE(w.preferences.getBool(AutoReconnect::Keys::manualDisconnect), std::optional<bool>(true));
            QCOMPARE(w.preferences.getBool(AutoReconnect::Keys::eligible), std::optional<bool>(false));
        }
        // After a disconnect that was not the user's, the next loss may still reconnect.
        QCOMPARE(w.schedule() == AutoReconnect::Decision::Scheduled, how == "cancel");
    }
};

QTEST_GUILESS_MAIN(AutoReconnectTest)
#include "tst_auto_reconnect.moc"
