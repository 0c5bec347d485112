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
