#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "platform/traffic_stats.h"

#include <QObject>
#include <QStringList>

namespace morvane {

class Logger;

// Reads the counters with the Windows tools: the tunnel adapter through PowerShell, then netsh;
// the whole machine through netstat when the adapter gives nothing useful. Each tool is started
// directly (never through a shell) and counts as failed when it has not finished within 3 s.
// Nothing in it is Windows-only, so it runs anywhere the three programs are on the PATH.
class WindowsTrafficStatsService final : public QObject, public TrafficStatsService {
    Q_OBJECT
public:
    static constexpr milliseconds commandTimeout = 3s;
    static const QString powerShellScript;

    WindowsTrafficStatsService(Clock& clock, Logger& logger, QObject* parent = nullptr);

    QCoro::Task<std::optional<TrafficStatsSnapshot>> getSnapshot() override;

    // What each tool printed, read as the adapter's received and sent byte counts without running
    // anything or logging. A counter that cannot be read is -1.
    struct Counters {
        qint64 rx = -1;
        qint64 tx = -1;
        friend bool operator==(const Counters&, const Counters&) = default;
    };
    // PowerShell's compressed {"rx":…,"tx":…}: absent when the output is blank; fails when it is
    // not a JSON object.
    static std::optional<Counters> readPowerShellOutput(const QByteArray& output);
    // netsh's subinterface table: on the first line naming the tunnel adapter with at least two
    // numbers before the name, the last two of them (Bytes In, Bytes Out).
    static std::optional<Counters> readNetshOutput(const QByteArray& output);
    // netstat -e: the first two numbers of the first "Bytes" line that has two.
    static std::optional<Counters> readNetstatOutput(const QByteArray& output);

private:
    struct CommandOutput {
        int exitCode = 0;
        QByteArray standardOutput;
    };

    QCoro::Task<std::optional<TrafficStatsSnapshot>> getWindowsAdapterStatsWithPowerShell();
    QCoro::Task<std::optional<TrafficStatsSnapshot>> getWindowsAdapterStatsWithNetsh();
    QCoro::Task<std::optional<TrafficStatsSnapshot>> getWindowsSystemStatsWithNetstat();
    std::optional<TrafficStatsSnapshot> snapshotFromRxTx(qint64 rx, qint64 tx);
    // A reader's value as a whole number: integers unchanged, other numbers truncated, anything
    // else parsed from its text; -1 when it cannot be read.
    static qint64 toInt(const Json& value);
    // Fails when the program cannot be started, crashes or outlives the time-out.
    QCoro::Task<CommandOutput> runCommand(QString program, QStringList arguments);

    Clock& m_clock;
    Logger& m_logger;
};

} // namespace morvane
