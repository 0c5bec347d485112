/*
 * Checks the pieces that stand between the application and the system: the virtual clock, the
 * preferences file, the log file and the secret store. The clock tests advance time by hand and
 * compare what ran and when. The preferences and log tests work in a temporary folder and read the
 * file itself, since the order and number of writes matter as much as the values. The secret store
 * test talks to the session's secret service and is skipped after checking the in-memory fallback
 * if there is none.
 */
#include "core/logger.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QUuid>

using namespace morvane;
using namespace morvane::test;

// Has no shared fields: each test builds its own clock, folder and stores, so the tests do not
// depend on their order.
class PlatformTest : public QObject {
    Q_OBJECT

    QCoro::Task<QStringList> sleeper(FakeClock& clock, QStringList* trace) {
        // Runs before the first suspension, so this entry is there as soon as start returns. The
        // clock and the trace are held by reference and pointer and must outlive the coroutine.
        trace->append(QStringLiteral("before %1").arg(clock.nowMs()));
        co_await clock.sleep(500ms);
        trace->append(QStringLiteral("after %1").arg(clock.nowMs()));
        co_return *trace;
    }

private slots:
    // Timers fire by due time, and those due together fire in order of creation: at 1000 the
    // periodic one comes before "early". Inside a callback the clock reads the due time, so "late"
    // sees 2500 although the advance goes to 3000. A timer due exactly at the end still fires.
    void fakeClockRunsTimersInDueOrder() {
        FakeClock clock(0);
        QStringList fired;
        auto periodic =
            clock.periodic(1000ms, [&] { fired << QStringLiteral("tick %1").arg(clock.nowMs()); });
        auto late = clock.singleShot(2500ms, [&] { fired << QStringLiteral("late %1").arg(clock.nowMs()); });
        auto cancelled = clock.singleShot(1500ms, [&] { fired << QStringLiteral("cancelled"); });
        // Dropping the handle cancels the timer, which is why nothing shows up for 1500.
        cancelled.reset();
        auto early =
            clock.singleShot(1000ms, [&] { fired << QStringLiteral("early %1").arg(clock.nowMs()); });
        clock.advance(3000ms);
        QCOMPARE(fired, QStringList({"tick 1000", "early 1000", "tick 2000", "late 2500", "tick 3000"}));
        QCOMPARE(clock.nowMs(), 3000);
        periodic.reset();
        // The handles of the two fired single shots still exist here, but they no longer count as
        // pending.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerMayCancelItselfFromItsCallback() {
        FakeClock clock(0);
        int ticks = 0;
        // Declared before it is assigned, so that the callback can capture it by reference and
        // reset it.
        std::unique_ptr<ClockTimer> timer;
        timer = clock.periodic(10ms, [&] {
            if (++ticks == 2)
                timer.reset();
        });
        // Leaves room for ten ticks. The timer is destroyed inside its second one, at 20 ms, and
        // the clock must go on without touching it.
        clock.advance(100ms);
        QCOMPARE(ticks, 2);
    }

    void sleepResumesInVirtualTime() {
        FakeClock clock(0);
        QStringList trace;
        auto pending = start(sleeper(clock, &trace));
        QCOMPARE(trace, QStringList({"before 0"}));
        // One millisecond short of the 500 ms sleep, so the coroutine must still be suspended.
        clock.advance(499ms);
        QVERIFY(!pending->done);
        clock.advance(1ms);
        QVERIFY(pending->done);
        QCOMPARE(*pending->value, QStringList({"before 0", "after 500"}));
    }

    void preferencesPersistEveryType() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            // No event loop runs: what reaches the file is what the destructor writes.
            IniPreferences prefs(path);
            prefs.setBool(QStringLiteral("dark_mode"), true);
            // Too large for 32 bits, so a narrower integer anywhere on the way would change it.
            prefs.setInt(QStringLiteral("connect_started_at"), 1767225600123);
            // Commas, quotes and non-Latin letters need escaping or encoding in an INI file and
            // must come back unchanged.
            prefs.setString(QStringLiteral("full_name"), QStringLiteral("Mya, Mya \"M\" ဗမာ"));
            prefs.setStringList(QStringLiteral("server_ports"),
                                {QStringLiteral("443"), QStringLiteral("a,b")});
            // An empty list is a case of its own: it must read back as an empty list.
            prefs.setStringList(QStringLiteral("read_notification_keys_guest_local"), {});
            prefs.setString(QStringLiteral("gone"), QStringLiteral("x"));
            prefs.remove(QStringLiteral("gone"));
        }
        // A second object over the same path, created after the first is gone, has to load the
        // values from the file.
        IniPreferences prefs(path);
        QCOMPARE(prefs.getBool(QStringLiteral("dark_mode")), true);
        QCOMPARE(prefs.getInt(QStringLiteral("connect_started_at")), 1767225600123);
        QCOMPARE(prefs.getString(QStringLiteral("full_name")), QStringLiteral("Mya, Mya \"M\" ဗမာ"));
        QCOMPARE(prefs.getStringList(QStringLiteral("server_ports")), QStringList({"443", "a,b"}));
        QCOMPARE(prefs.getStringList(QStringLiteral("read_notification_keys_guest_local")), QStringList());
        QVERIFY(!prefs.contains(QStringLiteral("gone")));
        // The key exists but its text is not a number, so the result is absent rather than 0.
        QCOMPARE(prefs.getInt(QStringLiteral("full_name")), std::nullopt);
        QVERIFY(othersCannotRead(path));
    }

    // A burst of saves (choosing a server writes a dozen keys) costs the event loop one file write,
    // on its next pass or on flush; reads see every save at once.
    void preferencesWriteABurstToTheFileOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        // The file itself: another QSettings in this process would share the pending changes.
        const auto onDisk = [&path](const QString& key) -> std::optional<QString> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                return std::nullopt;
            // Finds the line that starts with "key=" and returns the raw text after it. A missing
            // file and a missing key both give nullopt.
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(key + QLatin1Char('=')))
                    return line.mid(key.size() + 1);
            return std::nullopt;
        };
        IniPreferences prefs(path);
        // Twelve saves of one key, then one of another and a removal: 14 changes that have to end
        // in a single write.
        for (int id = 1; id <= 12; ++id)
            prefs.setInt(QStringLiteral("server_id"), id);
        prefs.setString(QStringLiteral("server_name"), QStringLiteral("Singapore 1"));
        prefs.remove(QStringLiteral("server_ping"));
        QCOMPARE(prefs.getInt(QStringLiteral("server_id")), 12);
        // No event has been processed yet, so the changes are visible to reads but the file has
        // not been created.
        QVERIFY(!QFile::exists(path));

        QCoreApplication::processEvents();
        QCOMPARE(onDisk("server_id"), QStringLiteral("12"));
        QCOMPARE(onDisk("server_name"), QStringLiteral("Singapore 1"));
        QCOMPARE(prefs.fileWrites(), 1);
        QVERIFY(othersCannotRead(path));

        // An explicit flush writes the next burst at once; its queued write then finds nothing to do.
        prefs.setBool(QStringLiteral("manual_disconnect"), true);
        prefs.remove(QStringLiteral("server_id"));
        // The removal is still only in memory; the file keeps the old value until the flush.
        QCOMPARE(onDisk("server_id"), QStringLiteral("12"));
        prefs.flush();
        QCOMPARE(onDisk("server_id"), std::nullopt);
        QCOMPARE(onDisk("manual_disconnect"), QStringLiteral("true"));
        // Lets the write queued by the second burst run, then flushes again. With nothing left to
        // save, neither adds to the count, which stays at 2.
        QCoreApplication::processEvents();
        prefs.flush();
        QCOMPARE(prefs.fileWrites(), 2);
    }

    void loggerWritesTimestampedLinesToItsFile() {
        QTemporaryDir dir;
        // Milliseconds since 1970 for 2026-01-01T00:00:00Z, the timestamp expected in each line
        // below.
        FakeClock clock(1767225600000);
        Logger logger(clock);
        // The logs folder is not there yet in the new temporary folder, so opening the file has to
        // create it.
        QVERIFY(logger.openFile(dir.filePath(QStringLiteral("logs/morvane-vpn.log"))));
        // Must be registered before the line that contains it is logged. Its 12 characters appear
        // as 12 asterisks, and the rest of the line is kept.
        logger.addSecret(QStringLiteral("token-abcdef"));
        logger.log(QStringLiteral("PLAN STATUS: plus canConnect=true reason=-"));
        logger.log(QStringLiteral("leaked token-abcdef here"));
        QFile file(dir.filePath(QStringLiteral("logs/morvane-vpn.log")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read while the logger is still open, so each line must reach the file without waiting
        // for it to close.
        QCOMPARE(file.readAll(),
                 QByteArray("2026-01-01T00:00:00.000Z PLAN STATUS: plus canConnect=true reason=-\n"
                            "2026-01-01T00:00:00.000Z leaked ************ here\n"));
    }

    // The window and a command over the same data folder write one log: each line goes to the end
    // of the file as it is then, not over the other writer's lines.
    void loggersSharingAFileKeepEachOthersLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs/morvane-vpn.log"));
        FakeClock clock(1767225600000);
        Logger window(clock);
        Logger command(clock);
        // Both open the file while it is empty. If each kept its own position, "two" would land on
        // top of "one".
        QVERIFY(window.openFile(path));
        QVERIFY(command.openFile(path));
        window.log(QStringLiteral("one"));
        command.log(QStringLiteral("two"));
        window.log(QStringLiteral("three"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("2026-01-01T00:00:00.000Z one\n"
                                            "2026-01-01T00:00:00.000Z two\n"
                                            "2026-01-01T00:00:00.000Z three\n"));
    }

    // The real secret service; the test command runs one on a private session bus.
    void keychainKeepsTheSecretBetweenInstances() {
        FakeClock clock;
        Logger logger(clock);
        // Capture has to be on before the write, because the fallback line checked below is logged
        // by then.
        logger.setCapture(true);
        // A new name on each run keeps the entry apart from those of other runs or of an installed
        // application.
        const QString service =
            QStringLiteral("morvane-vpn-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore first(service, logger);
        const bool stored =
            run(first.write(QStringLiteral("auth_token"), QStringLiteral("secret-token-value")));
        // The write reports true only if the value went to the secret service, not if it was just
        // kept in memory.
        QCOMPARE(stored, !first.usingMemoryFallback());
        if (first.usingMemoryFallback()) {
            QCOMPARE(logger.capturedStartingWith(QStringLiteral("SECRET STORE: no secret service available"))
                         .size(),
                     1);
            // In the fallback the same instance can still read its value back. The skip then ends
            // the test, since a second instance would have nothing to share.
            QCOMPARE(run(first.read(QStringLiteral("auth_token"))), QStringLiteral("secret-token-value"));
            QSKIP("no secret service on this session bus: only the in-memory fallback was checked");
        }
        // This instance has written nothing itself, so the value it reads must come from the
        // service.
        KeychainSecretStore second(service, logger);
        QCOMPARE(run(second.read(QStringLiteral("auth_token"))), QStringLiteral("secret-token-value"));
        run(second.remove(QStringLiteral("auth_token")));
        // Read through the first instance, which wrote the value: it must notice the removal made
        // by the second and not return a copy of its own.
        QCOMPARE(run(first.read(QStringLiteral("auth_token"))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
