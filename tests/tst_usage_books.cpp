// The arithmetic of the usage reports and of the live speeds: what readings count, from which
// counters, and when two readings cannot be compared.
#include "services/speed_meter.h"
#include "services/usage_books.h"

#include <QTest>

using namespace morvane;

namespace {

TrafficStatsSnapshot adapter(qint64 rx, qint64 tx, qint64 uidRx = -1, qint64 uidTx = -1) {
    return {rx, tx, uidRx, uidTx, TrafficSource::TunnelAdapter, false};
}
TrafficStatsSnapshot machine(qint64 rx, qint64 tx, bool adapterAtZero = false) {
    return {rx, tx, -1, -1, TrafficSource::WholeMachine, adapterAtZero};
}

} // namespace

Q_DECLARE_METATYPE(QList<TrafficStatsSnapshot>)

class UsageBooksTest : public QObject {
    Q_OBJECT

private slots:
    // A session's readings, one after another, and what the last one counts.
    void counting_data() {
        QTest::addColumn<QList<TrafficStatsSnapshot>>("readings");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<bool>("fromUid");
        QTest::newRow("from the baseline") << QList{adapter(1000, 500), adapter(4000, 900)} << qint64(3000)
                                           << qint64(400) << false;
        QTest::newRow("a counter that went back counts 0")
            << QList{adapter(1000, 500), adapter(800, 900)} << qint64(0) << qint64(400) << false;
        QTest::newRow("the application's counters when they counted more")
            << QList{adapter(100, 100, 0, 0), adapter(200, 200, 5000, 6000)} << qint64(5000) << qint64(6000) << true;
        QTest::newRow("another source carries over and counts nothing for its interval")
            << QList{adapter(0, 0), adapter(700, 300), machine(90000, 80000), machine(91000, 80500)} << qint64(1700)
            << qint64(800) << false;
        QTest::newRow("the adapter after a whole-machine reading that found it at 0 counts from 0")
            << QList{machine(0, 0), machine(90000, 80000, true), adapter(600, 200)} << qint64(90600)
            << qint64(80200) << false;
    }
    void counting() {
        QFETCH(QList<TrafficStatsSnapshot>, readings);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QFETCH(bool, fromUid);
        UsageBooks books;
        UsageBooks::Count count;
        for (const TrafficStatsSnapshot& reading : readings)
            count = books.count(reading);
        QVERIFY(!count.baseline);
        QCOMPARE(count.bytesRx, rx);
        QCOMPARE(count.bytesTx, tx);
        QCOMPARE(count.totalBytes, rx + tx);
        QCOMPARE(count.fromUid, fromUid);
    }

    void deltaIsWhatTheLastAcceptedReportDidNotHave() {
        UsageBooks books;
        QVERIFY(books.count(adapter(0, 0)).baseline);
        QCOMPARE(books.count(adapter(1000, 0)).deltaBytes, 1000);
        books.lastReportedTotalBytes = 1000;
        QCOMPARE(books.count(adapter(1500, 250)).deltaBytes, 750);
        // A reading that counts less than what was reported reports nothing more.
        QCOMPARE(books.count(adapter(100, 0)).deltaBytes, -900);
    }

    // The speeds: only two readings of one source make a speed.
    void speeds() {
        SpeedMeter meter;
        QCOMPARE(meter.downloadText(), QStringLiteral("-- KB/s"));
        meter.restart(adapter(1000, 1000));
        meter.take(adapter(1000 + 20 * 1024, 1000 + 512));
        QCOMPARE(meter.downloadText(), QStringLiteral("20 KB/s"));
        QCOMPARE(meter.uploadText(), QStringLiteral("0.5 KB/s"));
        meter.take(machine(5000000, 5000000, true));
        QCOMPARE(meter.downloadText(), QStringLiteral("-- KB/s"));
        meter.take(adapter(3 * 1024 * 1024, 0)); // the adapter's first reading after it stood at 0
        QCOMPARE(meter.downloadText(), QStringLiteral("3.0 MB/s"));
        meter.take(std::nullopt);
        QCOMPARE(meter.uploadText(), QStringLiteral("-- KB/s"));
        meter.take(adapter(3 * 1024 * 1024 + 2048, 0)); // compared with the last reading there was
        QCOMPARE(meter.downloadText(), QStringLiteral("2.0 KB/s"));
    }
};

QTEST_GUILESS_MAIN(UsageBooksTest)
#include "tst_usage_books.moc"
