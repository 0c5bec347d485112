#include "core/logger.h"
#include "platform/linux_traffic_stats.h"
#include "platform/windows_traffic_stats.h"
#include "services/traffic_stats_service.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

using Reading = std::optional<TrafficStatsSnapshot>;
// Makes Reading usable as a column type in the test tables. The macro specialises a Qt template,
// so it has to stand outside any namespace. An empty Reading is the expected value where no
// reading can be had.
Q_DECLARE_METATYPE(Reading)

namespace {

// In capitals, because the names become part of the variable names and appear this way in the run
// log.
const QStringList tools = {QStringLiteral("POWERSHELL"), QStringLiteral("NETSH"), QStringLiteral("NETSTAT")};

// A reading from the tunnel adapter itself. The source and the adapter flag are left at the
// struct's defaults, where machine() sets both.
Reading counters(qint64 rx, qint64 tx) {
    return TrafficStatsSnapshot{rx, tx, -1, -1};
}
// Counters summed over the whole machine (the fallback when the tunnel adapter gives nothing),
// noting whether the adapter was there with nothing counted yet.
Reading machine(qint64 rx, qint64 tx, bool adapterAtZero) {
    return TrafficStatsSnapshot{rx, tx, -1, -1, TrafficSource::WholeMachine, adapterAtZero};
}

// For the tool NETSH and "EXIT" this gives MORVANE_NETSH_EXIT.
QByteArray envName(const QString& tool, const char* what) {
    return "MORVANE_" + tool.toLatin1() + "_" + what;
}

// What one stand-in prints and how it exits.
struct Canned {
    // Travels through an environment variable, so it cannot contain a zero byte.
    QByteArray output;
    int exitCode = 0;
};

// Creates missing parent folders first and returns false if the file cannot be opened or is
// written only in part. The file is closed on return, which flushes it, so a reader created
// afterwards finds the full content.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A realistic "netsh interface ipv4 show subinterfaces" listing.
const QByteArray netshListing =
    "\r\n"
    "   MTU  MediaSenseState   Bytes In  Bytes Out  Interface\r\n"
    "------  ---------------  ---------  ---------  -------------\r\n"
    "4294967295                1          0      51804  Loopback Pseudo-Interface 1\r\n"
    "  1500                1  923456789   98765432  Wi-Fi\r\n"
    "  9000                1     731540     204800  morvane0\r\n";

// The received count, 3905492962, is above the signed 32-bit limit of 2147483647, so a reader
// using plain int would fail on it.
const QByteArray netstatListing = "Interface Statistics\r\n"
                                  "\r\n"
                                  "                           Received            Sent\r\n"
                                  "\r\n"
                                  "Bytes                    3905492962      1386376690\r\n"
                                  "Unicast packets             4817021         3021311\r\n";

} // namespace

class TrafficStatsTest : public QObject {
    Q_OBJECT

    QByteArray originalPath;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<Logger> logger;
    // Last of the members, so it is destroyed before the clock and logger it was built from.
    std::unique_ptr<WindowsTrafficStatsService> windows;

    QString runLog() const { return scratch->filePath(QStringLiteral("ran.txt")); }
    // Gives one name per run, oldest first. A missing file means that no tool has run and gives an
    // empty list; the empty piece after the last line break is skipped.
    QStringList toolsRun() const {
        QFile file(runLog());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Has to be called before the service starts the tool, since a child process gets the
    // environment as it is at its start.
    void can(const QString& tool, const Canned& canned) {
        qputenv(envName(tool, "OUTPUT"), canned.output);
        qputenv(envName(tool, "EXIT"), QByteArray::number(canned.exitCode));
    }

private slots:
    void initTestCase() {
        const QString standins = standinDir();
        QVERIFY2(QFile::exists(standin(QStringLiteral("netstat"))), "stand-ins not built");
        originalPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(standins) + QDir::listSeparator().toLatin1() + originalPath);
    }

    void init() {
        scratch = std::make_unique<QTemporaryDir>();
        for (const QString& tool : tools) {
            // Removes what the previous row left behind. A remaining HANG would stall PowerShell
            // in later tests, and a remaining OUTPUT could answer for a tool the row expects to be
            // silent.
            for (const char* what : {"OUTPUT", "EXIT", "HANG"})
                qunsetenv(envName(tool, what).constData());
            // The three tools share one file, which is what lets toolsRun() show their order
            // relative to each other.
            qputenv(envName(tool, "LOG"), QFile::encodeName(runLog()));
        }
        clock = std::make_unique<FakeClock>();
        logger = std::make_unique<Logger>(*clock);
        logger->setCapture(true);
        windows = std::make_unique<WindowsTrafficStatsService>(*clock, *logger);
    }

    // init() replaces the clock before it replaces the service, so without this reset the old
    // service would for a moment outlive the clock it was given.
    void cleanup() {
        windows.reset();
        for (const QString& tool : tools)
            qunsetenv(envName(tool, "LOG").constData());
    }

    // The whole chain against the stand-ins: which tools run, what comes out and what is logged.
    // A logged line ending in "*" is matched by its beginning.
    void windowsChain_data() {
        QTest::addColumn<QByteArray>("powershell");
        QTest::addColumn<int>("powershellExit");
        QTest::addColumn<QByteArray>("netsh");
        QTest::addColumn<int>("netshExit");
        QTest::addColumn<QByteArray>("netstat");
        QTest::addColumn<int>("netstatExit");
        QTest::addColumn<Reading>("expected");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("logged");

        // Shorthands for the paths through the chain. PowerShell comes first in each; netsh is
        // asked when PowerShell gives no reading, and netstat when there is still none or
        // PowerShell read zero.
        const QStringList psOnly{"POWERSHELL"};
        const QStringList psNetstat{"POWERSHELL", "NETSTAT"};
        const QStringList psNetsh{"POWERSHELL", "NETSH"};
        const QStringList all{"POWERSHELL", "NETSH", "NETSTAT"};

        QTest::newRow("adapter through PowerShell")
            << QByteArray("{\"rx\":1234,\"tx\":567}\r\n") << 0 << QByteArray() << 0 << QByteArray() << 0
            << counters(1234, 567) << psOnly << QStringList{"TRAFFIC STATS: Windows morvane0 rx=1234 tx=567"};
        // A zero reading skips netsh and goes straight to netstat. The final log line still says
        // morvane0, although the numbers are the machine's; the true flag records that the adapter
        // was found with nothing counted.
        QTest::newRow("zero reading gives way to netstat")
            << QByteArray("{\"rx\":0,\"tx\":0}") << 0 << QByteArray() << 0 << netstatListing << 0
            << machine(3905492962, 1386376690, true) << psNetstat
            << QStringList{"TRAFFIC STATS: Windows morvane0 rx=0 tx=0",
                           "TRAFFIC STATS: Windows netstat rx=3905492962 tx=1386376690",
                           "TRAFFIC STATS: Windows morvane0 rx=3905492962 tx=1386376690"};
        // netstat prints a usable listing, but its exit code 1 rules it out. The adapter's zeros
        // are then a valid result, not a missing one.
        QTest::newRow("zero reading kept when netstat fails")
            << QByteArray("{\"rx\":0,\"tx\":0}") << 0 << QByteArray() << 0 << netstatListing << 1
            << counters(0, 0) << psNetstat << QStringList{"TRAFFIC STATS: Windows morvane0 rx=0 tx=0"};
        // The adapter's row holds 9000, 1, 731540 and 204800. The last two are the byte columns;
        // taking the first two would report the MTU and the media state.
        QTest::newRow("no adapter in PowerShell asks netsh for the byte columns")
            << QByteArray("\r\n") << 0 << netshListing << 0 << QByteArray() << 0 << counters(731540, 204800)
            << psNetsh << QStringList{"TRAFFIC STATS: Windows morvane0 rx=731540 tx=204800"};
        // The first line names the adapter but offers only the number 7, so the search goes on to
        // the next one. The name matches in any letter case.
        QTest::newRow("netsh line with fewer than two numbers passed over")
            << QByteArray() << 0 << QByteArray("Morvane0 adapter 7 is down\r\n  20 30  MORVANE0\r\n") << 0
            << QByteArray() << 0 << counters(20, 30) << psNetsh
            << QStringList{"TRAFFIC STATS: Windows morvane0 rx=20 tx=30"};
        // Another adapter's row is not taken as a substitute, and the flag stays false because the
        // tunnel was not seen at all.
        QTest::newRow("netsh without the adapter falls to netstat")
            << QByteArray() << 0 << QByteArray("  1500  1  5  6  Wi-Fi\r\n") << 0
            << QByteArray("Bytes 10 20\n") << 0 << machine(10, 20, false) << all
            << QStringList{"TRAFFIC STATS: Windows netstat rx=10 tx=20",
                           "TRAFFIC STATS: Windows morvane0 rx=10 tx=20"};
        // The line has to begin with the word, in any letter case and with or without a colon. So
        // "Received Bytes 1 2" is passed over and 300 and 400 are read.
        QTest::newRow("header that merely contains the word does not qualify")
            << QByteArray() << 1 << QByteArray() << 1
            << QByteArray("Received Bytes 1 2\r\n  bytes: 300 400\r\n") << 0 << machine(300, 400, false)
            << all
            << QStringList{"TRAFFIC STATS: Windows netstat rx=300 tx=400",
                           "TRAFFIC STATS: Windows morvane0 rx=300 tx=400"};
        // The first line does not begin with the word, and the second does but has one number
        // where two are needed.
        QTest::newRow("only a header line gives none")
            << QByteArray() << 1 << QByteArray() << 1 << QByteArray("Interface Bytes 1 2\r\nBytes 7\r\n") << 0
            << Reading() << all << QStringList();
        // Each tool prints something that would parse, yet none of it is used. A non-zero exit
        // also leaves no line in the log.
        QTest::newRow("non-zero exit code ignores the output")
            << QByteArray("{\"rx\":1,\"tx\":2}") << 1 << QByteArray("1 2 3 4 morvane0") << 1
            << QByteArray("Bytes 5 6") << 2 << Reading() << all << QStringList();
        // One bad member spoils the pair: the valid tx of 10 is dropped together with the -5, and
        // the chain moves on as if PowerShell had found nothing.
        QTest::newRow("negative value makes the reading none")
            << QByteArray("{\"rx\":-5,\"tx\":10}") << 0 << QByteArray() << 1 << QByteArray() << 1 << Reading()
            << all << QStringList();
        QTest::newRow("text that is not a number makes the reading none")
            << QByteArray("{\"rx\":\"abc\",\"tx\":10}") << 0 << QByteArray() << 1 << QByteArray() << 1
            << Reading() << all << QStringList();
        QTest::newRow("missing member makes the reading none")
            << QByteArray("{\"rx\":10}") << 0 << QByteArray() << 1 << QByteArray() << 1 << Reading() << all
            << QStringList();
        // Output that does not parse leaves a log line, unlike the bad values in the rows above.
        // The star covers the rest of the message, whose wording is not fixed here.
        QTest::newRow("bad JSON is logged and netsh asked")
            << QByteArray("Get-NetAdapterStatistics : not recognized") << 0 << QByteArray("0 0 1 2 morvane0")
            << 0 << QByteArray() << 0 << counters(1, 2) << psNetsh
            << QStringList{"TRAFFIC STATS: Windows PowerShell stats failed: *",
                           "TRAFFIC STATS: Windows morvane0 rx=1 tx=2"};
        QTest::newRow("JSON that is not an object is logged")
            << QByteArray("[1,2]") << 0 << QByteArray() << 1 << QByteArray() << 1 << Reading() << all
            << QStringList{"TRAFFIC STATS: Windows PowerShell stats failed: *"};
    }
    void windowsChain() {
        QFETCH(QByteArray, powershell);
        QFETCH(int, powershellExit);
        QFETCH(QByteArray, netsh);
        QFETCH(int, netshExit);
        QFETCH(QByteArray, netstat);
        QFETCH(int, netstatExit);
        QFETCH(Reading, expected);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, logged);
        can(QStringLiteral("POWERSHELL"), {powershell, powershellExit});
        can(QStringLiteral("NETSH"), {netsh, netshExit});
        can(QStringLiteral("NETSTAT"), {netstat, netstatExit});

        const Reading reading = run(windows->getSnapshot());

        QCOMPARE(reading, expected);
        QCOMPARE(toolsRun(), ran);
        const QStringList lines = logger->captured();
        // Has to come before the loop: a mismatch ends the test here, so logged.at(i) cannot run
        // past the end of the shorter list.
        QCOMPARE(lines.size(), logged.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& want = logged.at(i);
            const bool matches = want.endsWith(QLatin1Char('*')) ? lines.at(i).startsWith(want.chopped(1))
                                                                 : lines.at(i) == want;
            QVERIFY2(matches, qPrintable(lines.at(i)));
        }
    }

    // How PowerShell's "rx" is read; a value that cannot be read makes the reading none.
    void powerShellValues_data() {
        // The text is pasted into the JSON as it stands, so the inner quotes decide whether
        // PowerShell appears to send a number or a string.
        QTest::addColumn<QByteArray>("rx");
        QTest::addColumn<Reading>("expected");
        QTest::newRow("beyond 32 bits") << QByteArray("5000000000") << counters(5000000000, 1);
        // Counters are cut down, not rounded: 12.9 becomes 12.
        QTest::newRow("fraction truncated") << QByteArray("12.9") << counters(12, 1);
        QTest::newRow("numeric text") << QByteArray("\"77\"") << counters(77, 1);
        QTest::newRow("other text") << QByteArray("\"12 KB\"") << Reading();
        QTest::newRow("null") << QByteArray("null") << Reading();
        QTest::newRow("boolean") << QByteArray("true") << Reading();
        // This is the largest unsigned 64-bit value. A signed counter ends at 9223372036854775807,
        // so the reading has to be none instead of wrapping round to -1.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615") << Reading();
        // Needs a range check before conversion, because casting a double this large to qint64 is
        // undefined in C++.
        QTest::newRow("huge fraction") << QByteArray("1e300") << Reading();
    }
    // init() has left the other two tools without output, so when rx cannot be read the chain
    // finds nothing else and the result is none.
    void powerShellValues() {
        QFETCH(QByteArray, rx);
        QFETCH(Reading, expected);
        can(QStringLiteral("POWERSHELL"), {"{\"rx\":" + rx + ",\"tx\":1}", 0});
        QCOMPARE(run(windows->getSnapshot()), expected);
    }

    // The 3 s limit runs on the injected clock: nothing gives up before it, and at it the hanging
    // PowerShell is killed and counts as failed.
    void hangingToolTimesOutInVirtualTime() {
        qputenv("MORVANE_POWERSHELL_HANG", "1");
        // Gives the chain something to fall back on, which shows that the timeout ends
        // PowerShell's turn and not the whole snapshot.
        can(QStringLiteral("NETSH"), {"1500 1 11 22 morvane0\n", 0});

        // start() hands back a pending result, where run() gives the finished reading, so the test
        // can move the clock while the tool is still hanging.
        auto pending = start(windows->getSnapshot());
        // The process starts in real time, whatever the fake clock says, so its entry in the run
        // log is awaited before the clock moves.
        QTRY_COMPARE(toolsRun(), QStringList{"POWERSHELL"});
        clock->advance(2999ms);
        // Delivers whatever advancing the clock may have queued; a limit that fired too early
        // would then have a chance to show in done.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!pending->done);

        // Brings the total to exactly 3000 ms.
        clock->advance(1ms);
        QVERIFY(pending->wait(2000)); // well under 3 s of real time: only the virtual clock can end it
        QCOMPARE(pending->value.value(), counters(11, 22));
        // value(0) gives an empty text when nothing was logged, so the comparison fails in an
        // orderly way where at(0) would go out of bounds.
        QCOMPARE(logger->captured().value(0),
                 QStringLiteral("TRAFFIC STATS: Windows PowerShell stats failed: TimeoutException after 3 s: "
                                "powershell did not finish"));
        // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
        // separator between macro arguments.
        QCOMPARE(toolsRun(), (QStringList{"POWERSHELL", "NETSH"}));
    }

    // With only an empty folder on PATH none of the tools can be started. Each failure is logged
    // and the next tool is still tried, hence three lines in chain order.
    void missingToolsGiveNone() {
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        const Reading reading = run(windows->getSnapshot());
        qputenv("PATH", QFile::encodeName(standinDir()) + QDir::listSeparator().toLatin1() + originalPath);

        QCOMPARE(reading, Reading());
        const QStringList lines = logger->captured();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("TRAFFIC STATS: Windows PowerShell stats failed: ")),
                 qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("TRAFFIC STATS: Windows netsh stats failed: ")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("TRAFFIC STATS: Windows netstat stats failed: ")));
    }

    // Fixture folders stand for /sys/class/net and /proc. An empty text means the file is absent.
    void linuxReader_data() {
        QTest::addColumn<QByteArray>("tunnelRx");
        QTest::addColumn<QByteArray>("tunnelTx");
        QTest::addColumn<QByteArray>("netDev");
        QTest::addColumn<Reading>("expected");

        // Received bytes are the first number after the colon and sent bytes the ninth. Without
        // lo, the sums are 5000000000 + 300 = 5000000300 and 700000 + 40 = 700040. The wlan0 line
        // has no space after its colon, so splitting on blanks alone would misread it.
        const QByteArray netDev =
            "Inter-|   Receive                                                |  Transmit\n"
            " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop "
            "fifo "
            "colls carrier compressed\n"
            "    lo:   11741     131    0    0    0     0          0         0    11741     131    0    0    "
            "0     "
            "0       0          0\n"
            "  eth0: 5000000000  4000    0    0    0     0          0         0   700000    300    0    0    "
            "0     "
            "0       0          0\n"
            "wlan0:300 2 0 0 0 0 0 0 40 1 0 0 0 0 0 0\n";

        QTest::newRow("tunnel adapter counters")
            << QByteArray("1000\n") << QByteArray("2000\n") << netDev << counters(1000, 2000);
        QTest::newRow("tunnel without traffic gives way to all adapters but loopback")
            << QByteArray("0\n") << QByteArray("0\n") << netDev << machine(5000000300, 700040, true);
        // Only zeros in both directions count as no traffic, so 0 and 9 are kept as the tunnel's
        // own reading.
        QTest::newRow("one direction with traffic is enough")
            << QByteArray("0") << QByteArray("9") << netDev << counters(0, 9);
        QTest::newRow("no tunnel adapter")
            << QByteArray() << QByteArray() << netDev << machine(5000000300, 700040, false);
        // Both files are needed. With one missing, the 10 is dropped and the adapter is treated as
        // not there, so the flag is false.
        QTest::newRow("half a tunnel adapter")
            << QByteArray("10") << QByteArray() << netDev << machine(5000000300, 700040, false);
        QTest::newRow("unreadable tunnel counter")
            << QByteArray("n/a") << QByteArray("5") << netDev << machine(5000000300, 700040, false);
        // The tunnel's zeros are still better than no reading, and they keep the adapter as their
        // source.
        QTest::newRow("tunnel without traffic kept when nothing else reads")
            << QByteArray("0") << QByteArray("0") << QByteArray() << counters(0, 0);
        QTest::newRow("nothing to read") << QByteArray() << QByteArray() << QByteArray() << Reading();
        // Three numbers cannot reach the ninth column, so the line yields nothing instead of a
        // partial sum.
        QTest::newRow("not the kernel's format")
            << QByteArray() << QByteArray() << QByteArray("eth0: 1 2 3\n") << Reading();
    }
    void linuxReader() {
        QFETCH(QByteArray, tunnelRx);
        QFETCH(QByteArray, tunnelTx);
        QFETCH(QByteArray, netDev);
        QFETCH(Reading, expected);
        const QString sys = scratch->filePath(QStringLiteral("sys/class/net"));
        const QString proc = scratch->filePath(QStringLiteral("proc"));
        // Makes the network folder exist even in rows without a tunnel, so these show a missing
        // adapter and not a missing root folder.
        QDir().mkpath(sys + QStringLiteral("/lo/statistics"));
        // writeFile() creates the adapter's folder on the way, so in rows where both counters are
        // empty morvane0 does not exist at all.
        if (!tunnelRx.isEmpty())
            QVERIFY(writeFile(sys + QStringLiteral("/morvane0/statistics/rx_bytes"), tunnelRx));
        if (!tunnelTx.isEmpty())
            QVERIFY(writeFile(sys + QStringLiteral("/morvane0/statistics/tx_bytes"), tunnelTx));
        if (!netDev.isEmpty())
            QVERIFY(writeFile(proc + QStringLiteral("/net/dev"), netDev));

        LinuxTrafficStatsService reader(sys, proc);
        QCOMPARE(run(reader.getSnapshot()), expected);
    }

#ifdef Q_OS_LINUX
    // The parser meets the running kernel's own files, not only fixtures.
    void linuxReaderOnThisMachine() {
        // Built without paths, the reader uses the system's own folders. The counters differ from
        // machine to machine, so only their presence and sign are checked.
        const Reading reading = LinuxTrafficStatsService().read();
        // Ends the test if there is no reading, which keeps the lines below from dereferencing an
        // empty optional.
        QVERIFY(reading.has_value());
        QVERIFY(reading->rxBytes >= 0 && reading->txBytes >= 0);
        QCOMPARE(reading->uidRxBytes, -1);
    }
#endif

    // A kilobyte is 1024 bytes here. Below ten kilobytes one decimal is shown and from there on
    // none; megabytes have one decimal again.
    void formatBytesPerSecond_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.0 KB/s";
        QTest::newRow("negative counts as zero") << qint64(-4096) << "0.0 KB/s";
        QTest::newRow("half a kilobyte") << qint64(512) << "0.5 KB/s";
        // 51 / 1024 is 0.0498 and gives 0.0, while 52 / 1024 is 0.0508 and gives 0.1.
        QTest::newRow("rounds down below the half") << qint64(51) << "0.0 KB/s";
        QTest::newRow("rounds up from the half") << qint64(52) << "0.1 KB/s";
        // 10239 / 1024 is 9.999. The number of decimals is chosen before rounding, so the text is
        // "10.0" and not "10".
        QTest::newRow("just under ten keeps a decimal") << qint64(10239) << "10.0 KB/s";
        QTest::newRow("ten kilobytes") << qint64(10240) << "10 KB/s";
        // 10752 / 1024 is exactly 10.5; rounding halves to the even neighbour would give 10.
        QTest::newRow("half rounds up") << qint64(10752) << "11 KB/s";
        // The unit too is chosen before rounding: 1023.999 stays in kilobytes and is shown as
        // 1024.
        QTest::newRow("just under a megabyte") << qint64(1048575) << "1024 KB/s";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB/s";
        QTest::newRow("one and a half megabytes") << qint64(1572864) << "1.5 MB/s";
        // Megabytes are the largest unit, so 2^40 / 2^20 is written out as 1048576. The shift is
        // done on a qint64 because it would overflow an int.
        QTest::newRow("a terabyte") << (qint64(1) << 40) << "1048576.0 MB/s";
    }
    void formatBytesPerSecond() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The namespace has to be spelled out: inside the class the plain name finds this slot,
        // which takes no arguments, and hides the function under test.
        QCOMPARE(morvane::formatBytesPerSecond(bytes), text);
    }
};

// The QCoreApplication made here provides the event loop that the waiting and timeout checks
// depend on.
QTEST_GUILESS_MAIN(TrafficStatsTest)
#include "tst_traffic_stats.moc"
