/*
 * Produces received and sent byte counts by running console tools and parsing what they print.
 * getSnapshot sets the order: PowerShell, then netsh if that gave no snapshot, then netstat if the
 * adapter is still missing or reads zero both ways. Each step goes through runCommand, a static
 * reader and snapshotFromRxTx, and turns a failure into an empty result, so the next tool gets its
 * turn. The snapshot coroutines hold a QPointer to the service, as it may be destroyed while they
 * wait.
 */
#include "platform/windows_traffic_stats.h"

#include "core/error.h"
#include "core/logger.h"

#include <QCoroSignal>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <limits>

namespace morvane {

// Without such an adapter the script prints nothing, which readPowerShellOutput reports as no
// counters. The int64 casts keep both values plain JSON integers.
const QString WindowsTrafficStatsService::powerShellScript = QStringLiteral(
    "$s=Get-NetAdapterStatistics -Name 'morvane0' -ErrorAction SilentlyContinue; "
    "if($s){ @{ rx=[int64]$s.ReceivedBytes; tx=[int64]$s.SentBytes } | ConvertTo-Json -Compress }");

namespace {

// Signals once when a process has finished or could not start, whichever comes first.
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    // Must be built before the process starts, or an early signal would be missed. A failed start
    // emits no finished signal, so it is taken from errorOccurred; a crash is ignored there
    // because finished follows it.
    explicit ProcessEnd(QProcess& process) {
        connect(&process, &QProcess::finished, this, &ProcessEnd::end);
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end();
        });
    }
    bool ended() const { return m_ended; }
    void end() {
        if (m_ended)
            return;
        m_ended = true;
        emit done();
    }

signals:
    void done();

private:
    bool m_ended = false;
};

// Splits at \n and drops one trailing \r, so Windows and Unix line ends read the same.
QList<QByteArray> outputLines(const QByteArray& output) {
    QList<QByteArray> lines = output.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Every run of ASCII digits, each read as a whole number (-1 when it does not fit).
QList<qint64> digitRuns(const QByteArray& text) {
    // "1500 1 8200 640" gives four numbers. A sign is not part of a run, so the only negative
    // result is the -1 mark.
    QList<qint64> numbers;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) < '0' || text.at(i) > '9') {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '9')
            ++i;
        bool ok = false;
        const qint64 value = text.mid(begin, i - begin).toLongLong(&ok);
        numbers.append(ok ? value : -1);
    }
    return numbers;
}

} // namespace

WindowsTrafficStatsService::WindowsTrafficStatsService(Clock& clock, Logger& logger, QObject* parent)
    : QObject(parent), m_clock(clock), m_logger(logger) {}

QCoro::Task<std::optional<TrafficStatsSnapshot>> WindowsTrafficStatsService::getSnapshot() {
    QPointer<WindowsTrafficStatsService> self(this);
    std::optional<TrafficStatsSnapshot> snapshot = co_await getWindowsAdapterStatsWithPowerShell();
    if (!self)
        co_return std::nullopt;
    if (!snapshot) {
        snapshot = co_await getWindowsAdapterStatsWithNetsh();
        if (!self)
            co_return std::nullopt;
    }
    // An adapter at 0 and 0 also leads to netstat: if that reads 5000 and 700, these are returned
    // with tunnelAdapterAtZero true. With no adapter reading the flag is false, and if netstat
    // fails the zero reading itself is returned. Only locals are used after this wait, so self
    // needs no further test.
    if (!snapshot || (snapshot->rxBytes == 0 && snapshot->txBytes == 0)) {
        std::optional<TrafficStatsSnapshot> system = co_await getWindowsSystemStatsWithNetstat();
        if (system) {
            system->tunnelAdapterAtZero = snapshot.has_value();
            co_return system;
        }
    }
    co_return snapshot;
}

QCoro::Task<std::optional<TrafficStatsSnapshot>>
WindowsTrafficStatsService::getWindowsAdapterStatsWithPowerShell() {
    QPointer<WindowsTrafficStatsService> self(this);
    try {
        const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                    QStringLiteral("Bypass"), QStringLiteral("-Command"), powerShellScript};
        const CommandOutput output = co_await runCommand(QStringLiteral("powershell"), arguments);
        // A non-zero exit code ends this step without a log line; exceptions are what the catch
        // below logs.
        if (!self || output.exitCode != 0)
            co_return std::nullopt;
        const std::optional<Counters> counters = readPowerShellOutput(output.standardOutput);
        if (!counters)
            co_return std::nullopt;
        co_return snapshotFromRxTx(counters->rx, counters->tx);
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("TRAFFIC STATS: Windows PowerShell stats failed: ") +
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TrafficStatsSnapshot>>
WindowsTrafficStatsService::getWindowsAdapterStatsWithNetsh() {
    QPointer<WindowsTrafficStatsService> self(this);
    try {
        const QStringList arguments{QStringLiteral("interface"), QStringLiteral("ipv4"),
                                    QStringLiteral("show"), QStringLiteral("subinterfaces")};
        const CommandOutput output = co_await runCommand(QStringLiteral("netsh"), arguments);
        if (!self || output.exitCode != 0)
            co_return std::nullopt;
        if (const std::optional<Counters> counters = readNetshOutput(output.standardOutput))
            co_return snapshotFromRxTx(counters->rx, counters->tx);
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("TRAFFIC STATS: Windows netsh stats failed: ") +
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TrafficStatsSnapshot>>
WindowsTrafficStatsService::getWindowsSystemStatsWithNetstat() {
    QPointer<WindowsTrafficStatsService> self(this);
    try {
        const QStringList arguments{QStringLiteral("-e")};
        const CommandOutput output = co_await runCommand(QStringLiteral("netstat"), arguments);
        if (!self || output.exitCode != 0)
            co_return std::nullopt;
        if (const std::optional<Counters> counters = readNetstatOutput(output.standardOutput)) {
            m_logger.log(QStringLiteral("TRAFFIC STATS: Windows netstat rx=%1 tx=%2")
                             .arg(counters->rx)
                             .arg(counters->tx));
            // snapshotFromRxTx does not know which tool the numbers came from, so the wider source
            // is set here.
            std::optional<TrafficStatsSnapshot> snapshot = snapshotFromRxTx(counters->rx, counters->tx);
            if (snapshot)
                snapshot->source = TrafficSource::WholeMachine;
            co_return snapshot;
        }
    } catch (...) {
        if (self)
            m_logger.log(QStringLiteral("TRAFFIC STATS: Windows netstat stats failed: ") +
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

std::optional<WindowsTrafficStatsService::Counters>
WindowsTrafficStatsService::readPowerShellOutput(const QByteArray& output) {
    const QByteArray text = output.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const Json decoded = parseJson(text);
    // The throw ends in the caller's catch, which logs it; getSnapshot then goes on to netsh.
    if (!decoded.is_object())
        throw Error(QStringLiteral("TypeError: expected a JSON object but got ") + jsonTypeName(decoded));
    // A missing key becomes null, which toInt turns into -1, and snapshotFromRxTx then rejects the
    // pair.
    const auto value = [&decoded](const char* key) {
        return decoded.contains(key) ? decoded.at(key) : Json();
    };
    return Counters{toInt(value("rx")), toInt(value("tx"))};
}

std::optional<WindowsTrafficStatsService::Counters>
WindowsTrafficStatsService::readNetshOutput(const QByteArray& output) {
    for (const QByteArray& line : outputLines(output)) {
        const qsizetype name = line.toLower().indexOf("morvane0");
        if (name < 0)
            continue;
        // The columns are MTU, MediaSenseState, Bytes In, Bytes Out, then the adapter's name:
        // the byte counters are the last two numbers before the name.
        const QList<qint64> numbers = digitRuns(line.left(name));
        if (numbers.size() < 2)
            continue;
        // " 1500 1 8200 640 morvane0" gives four numbers before the name, hence rx 8200 and tx
        // 640. Cutting the line at the name keeps the name's own 0 out of the list.
        return Counters{numbers.at(numbers.size() - 2), numbers.at(numbers.size() - 1)};
    }
    return std::nullopt;
}

std::optional<WindowsTrafficStatsService::Counters>
WindowsTrafficStatsService::readNetstatOutput(const QByteArray& output) {
    for (const QByteArray& line : outputLines(output)) {
        if (!line.trimmed().toLower().startsWith("bytes"))
            continue;
        const QList<qint64> numbers = digitRuns(line);
        if (numbers.size() < 2)
            continue;
        return Counters{numbers.at(0), numbers.at(1)};
    }
    return std::nullopt;
}

// One unreadable counter drops the whole pair, so no snapshot carries half a reading.
std::optional<TrafficStatsSnapshot> WindowsTrafficStatsService::snapshotFromRxTx(qint64 rx, qint64 tx) {
    if (rx < 0 || tx < 0)
        return std::nullopt;
    m_logger.log(QStringLiteral("TRAFFIC STATS: Windows morvane0 rx=%1 tx=%2").arg(rx).arg(tx));
    return TrafficStatsSnapshot{rx, tx, -1, -1};
}

qint64 WindowsTrafficStatsService::toInt(const Json& value) {
    if (value.is_number_integer()) {
        // A larger unsigned value would turn negative in the conversion: 9223372036854775808 gives
        // -1 here instead of a wrapped number.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return -1;
        return value.get<qint64>();
    }
    if (value.is_number()) {
        // 1536.9 becomes 1536. The limits below lie just inside the qint64 range, which keeps the
        // cast defined, and the negated test also catches NaN, for which both comparisons are
        // false.
        const double number = std::trunc(value.get<double>());
        // Out of range (or not finite) cannot be a byte counter.
        if (!(number >= -9.2e18 && number <= 9.2e18))
            return -1;
        return qint64(number);
    }
    const QString text = value.is_null() ? QString() : jsonText(value);
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? parsed : -1;
}

// Parameters are taken by value, so they live in the coroutine and last through the wait. A
// non-zero exit code is no failure here; it is returned for the caller to judge.
QCoro::Task<WindowsTrafficStatsService::CommandOutput>
WindowsTrafficStatsService::runCommand(QString program, QStringList arguments) {
    // Looked up on the PATH only, never in the working folder.
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        throw Error(QStringLiteral("ProcessException: %1 was not found on the PATH").arg(program));

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // With the null device as input, a tool that asks for something reads end of file instead of
    // waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    ProcessEnd end(process);
    bool timedOut = false;
    // A killed process still reports its end, so the wait below stays the only place that resumes.
    auto deadline = m_clock.singleShot(commandTimeout, [&process, &timedOut] {
        timedOut = true;
        process.kill();
    });
    process.start();
    // A failed start can be signalled inside start(), before anything waits. Without this test the
    // coroutine would wait for a signal that has already passed.
    if (!end.ended())
        co_await qCoro(&end, &ProcessEnd::done);
    // The deadline's callback refers to locals of this coroutine, so it is given up as soon as the
    // wait is over.
    deadline.reset();

    // Tested first, because a killed process can also look crashed and would then be reported as
    // that.
    if (timedOut)
        throw Error(QStringLiteral("TimeoutException after 3 s: %1 did not finish").arg(program));
    if (process.error() == QProcess::FailedToStart)
        throw Error(QStringLiteral("ProcessException: %1: %2").arg(program, process.errorString()));
    if (process.exitStatus() == QProcess::CrashExit)
        throw Error(QStringLiteral("ProcessException: %1 crashed").arg(program));
    co_return CommandOutput{process.exitCode(), process.readAllStandardOutput()};
}

} // namespace morvane

#include "windows_traffic_stats.moc"
