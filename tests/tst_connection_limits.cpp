// The limits of one connection as the plan gives them when it connects.
#include "services/connection_limits.h"

#include <QTest>

using namespace morvane;

// Feeds plans and a reward flag, one table row at a time, through ConnectionLimits::fromPlan and
// compares the resulting seconds and bytes with the row's expected values.
class ConnectionLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void fromPlan_data() {
        QTest::addColumn<bool>("reward");
        QTest::addColumn<qint64>("rewardMinutes");
        QTest::addColumn<qint64>("rewardDataMb");
        QTest::addColumn<qint64>("sessionMinutes"); // -1: absent
        QTest::addColumn<qint64>("remainingMb");    // -1: absent
        QTest::addColumn<qint64>("limitMb");        // -1: absent
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("bytes");
        const qint64 mb = ConnectionLimits::kBytesPerMegabyte;
        // 60 minutes become 3600 seconds, and the remaining 200 MB win over the 500 MB limit; the
        // reward's 30 and 50 are ignored because the flag is false.
        QTest::newRow("the plan's own")
            << false << 30LL << 50LL << 60LL << 200LL << 500LL << 3600LL << 200 * mb;
        QTest::newRow("reward's minutes and data")
            << true << 30LL << 50LL << 60LL << 200LL << 500LL << 1800LL << 50 * mb;
        // Reward values of 0 fall back to the plan's: 60 minutes, and the 500 MB limit since the
        // remaining amount is absent.
        QTest::newRow("reward without its own")
            << true << 0LL << 0LL << 60LL << -1LL << 500LL << 3600LL << 500 * mb;
        QTest::newRow("nothing given") << false << 0LL << 0LL << -1LL << -1LL << -1LL << 0LL << 0LL;
        // A remaining amount of -5 is present, so it gives 0 bytes rather than falling back to the
        // 100 MB limit.
        QTest::newRow("zero and below mean none")
            << false << 0LL << 0LL << 0LL << -5LL << 100LL << 0LL << 0LL;
    }
    void fromPlan() {
        QFETCH(bool, reward);
        QFETCH(qint64, rewardMinutes);
        QFETCH(qint64, rewardDataMb);
        QFETCH(qint64, sessionMinutes);
        QFETCH(qint64, remainingMb);
        QFETCH(qint64, limitMb);
        // Only exactly -1 becomes an empty optional; 0 and -5 reach the plan as real values.
        const auto given = [](qint64 v) {
            return v == -1 ? std::optional<qint64>() : std::optional<qint64>(v);
        };
        PlanStatus plan;
        plan.rewardMinutes = rewardMinutes;
        plan.rewardDataMb = rewardDataMb;
        plan.sessionLimitMinutes = given(sessionMinutes);
        plan.dataRemainingMb = given(remainingMb);
        plan.dataLimitMb = given(limitMb);
        const ConnectionLimits limits = ConnectionLimits::fromPlan(plan, reward);
        QTEST(limits.sessionLimitSeconds, "seconds");
        QTEST(limits.dataLimitBytes, "bytes");
    }
};

QTEST_GUILESS_MAIN(ConnectionLimitsTest)
#include "tst_connection_limits.moc"
