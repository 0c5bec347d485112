// The nftables block as it calls the nft program: its stand-in records what it was given and
// answers as the test says (a failure on stderr, an exit status, or no answer at all).
#include "platform/linux/nft_firewall_block.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {
const QString kNoRights =
    QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as root)");
} // namespace

class NftFirewallBlockTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Virtual time, so a time-out can strike only when a test advances the clock.
    FakeClock clock;
    std::unique_ptr<NftFirewallBlock> block;

    QString logPath() const { return dir.filePath(QStringLiteral("nft.log")); }
    // A log not yet written reads as empty text, which lets a test poll it while the process is
    // still starting.
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A process takes its environment when it starts, so the answer has to be set before the call
    // it is meant for.
    static void answer(int exitCode, const QByteArray& error) {
        qputenv("MORVANE_NFT_EXIT", QByteArray::number(exitCode));
        qputenv("MORVANE_NFT_ERROR", error);
    }

private slots:
    // The environment outlives a test: without these resets, a hang or a failure set by one test
    // would reach the next.
    void init() {
        QFile::remove(logPath());
        qputenv("MORVANE_NFT_LOG", logPath().toLocal8Bit());
        qunsetenv("MORVANE_NFT_HANG");
        answer(0, {});
        block = std::make_unique<NftFirewallBlock>(clock, standin(QStringLiteral("nft")));
    }

    // Every change is one script on nft's standard input: the whole table, or its removal.
    void changesAreOneScriptOnInput() {
        BlockRules rules;
        rules.tunnelInterface = QStringLiteral("morvane0");
        rules.destinations = {{QHostAddress(QStringLiteral("203.0.113.7")), 443}};
        rules.localNetworks = {QStringLiteral("192.168.0.0/16")};
        QCOMPARE(failureOf(block->apply(rules)), QString());
        // The log opens with a pid line that differs from run to run, so only its end can be
        // compared.
        QVERIFY2(log().endsWith(QStringLiteral("args -f -\n") + NftFirewallBlock::script(rules)),
                 qPrintable(log()));

        // Without this, the script of apply would still be in the log that is read after remove.
        QFile::remove(logPath());
        QCOMPARE(failureOf(block->remove()), QString());
        // Naming the table first creates it if it is absent, so the delete after it succeeds
        // whether or not a block was in place.
        QVERIFY2(log().endsWith(
                     QStringLiteral("args -f -\ntable inet morvane_vpn\ndelete table inet morvane_vpn\n")),
                 qPrintable(log()));
    }

    void failuresSayWhy_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no rights") << 1 << QByteArray("Error: Operation not permitted\n") << kNoRights;
        // Only the first line of the error output is kept, behind the program's name; the echoed
        // script is left out.
        QTest::newRow("first error line")
            << 1 << QByteArray("Error: syntax error\ntable inet morvane_vpn {\n")
            << "nft: Error: syntax error";
        QTest::newRow("nothing said") << 3 << QByteArray() << "nft ended with status 3";
    }
    void failuresSayWhy() {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        QFETCH(QString, expected);
        answer(exitCode, error);
        QCOMPARE(failureOf(block->apply(BlockRules{})), expected);
        QCOMPARE(failureOf(block->remove()), expected);
        QCOMPARE(failureOf(block->checkAccess()), expected);
    }

    void isInPlaceReadsTheTable() {
        QCOMPARE(run(block->isInPlace()), true);
        QVERIFY2(log().contains(QStringLiteral("args list table inet morvane_vpn\n")), qPrintable(log()));
        // A missing table is an ordinary "no", while a refusal is an error: otherwise lack of
        // rights would look like no block.
        answer(1, "Error: No such file or directory\nlist table inet morvane_vpn\n");
        QCOMPARE(run(block->isInPlace()), false);
        answer(1, "Error: Operation not permitted\n");
        QCOMPARE(failureOf(block->isInPlace()), kNoRights);
    }

    // An nft that never answers is given up on after the time-out, in virtual time, and ended.
    void anUnansweredCallEndsAtTheTimeOut() {
        qputenv("MORVANE_NFT_HANG", "1");
        auto pending = start(block->apply(BlockRules{}));
        // The pid line shows that the process is running, so the time-out below ends a live
        // process.
        QVERIFY(QTest::qWaitFor([&] { return log().startsWith(QStringLiteral("pid ")); }));
        QVERIFY(!pending->done);
        const QString pid = log().section(QLatin1Char('\n'), 0, 0).mid(4);
        clock.advance(NftFirewallBlock::kTimeout);
        QVERIFY(pending->wait());
        QCOMPARE(pending->errorText(), QStringLiteral("nft did not answer in time"));
        // A killed process that nobody waited for would still have its /proc entry.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + pid)); // ended and reaped
    }
};

QTEST_GUILESS_MAIN(NftFirewallBlockTest)
#include "tst_nft_firewall_block.moc"
