#include "services/vpn_engine_service.h"

#include "core/error.h"
#include "core/logger.h"
#include "models/vpn_server.h"
#include "platform/process_wait.h"
#include "platform/singbox_platform.h"
#include "services/singbox_config_builder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>

namespace morvane {

VpnEngineService::VpnEngineService(Logger& logger, Clock& clock, ApiClient& api, SingboxPlatform& platform,
                                   QStringList probeUrls, QObject* parent)
    : QObject(parent), m_logger(logger), m_clock(clock), m_platform(platform),
      m_probe(std::in_place, api, logger, std::move(probeUrls)) {}

VpnEngineService::VpnEngineService(Logger& logger, Clock& clock, SingboxPlatform& platform, QObject* parent)
    : QObject(parent), m_logger(logger), m_clock(clock), m_platform(platform) {}

VpnEngineService::~VpnEngineService() {
    // Processes still here end with the engine (QProcess kills them as it goes). Their exit must
    // reach nobody: neither this half-destroyed object nor a stop waiting on it.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // waitForFinished emits finished from inside the wait; with the connections still in place
        // the exit handler would run in the middle of destruction.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        // This also covers a process whose deleteLater is still queued: Qt drops the queued delete
        // together with the object.
        delete process;
    }
    // The file holds the user's credential.
    if (m_configPath)
        QFile::remove(*m_configPath);
}

bool VpnEngineService::toBool(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    // Fractions and negative numbers count as true: 0.5 and -1 pass, 0 and 0.0 do not.
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_null())
        return false;
    // The whole text must match, so "YES" is true while "on" and the string "2" are false.
    const QString text = jsonText(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

void VpnEngineService::initialize() {
    m_logger.log(QStringLiteral("VPN Engine initialized"));
}

QCoro::Task<bool> VpnEngineService::connect(Json map, QString host, int port, QString protocol) {
    m_logger.log(QStringLiteral("CONNECTION START: engine connect ") + protocol + QStringLiteral("://") +
                 host + QLatin1Char(':') + QString::number(port));
    // Cleared first so that the reason of an earlier attempt is not read as the reason of this
    // one.
    m_lastError.clear();
    // This affects the log alone; the attempt below runs the same way with or without the flag.
    if (toBool(member(map, "fragment_enabled")) && protocol == QLatin1String("vless"))
        m_logger.log(QStringLiteral("CONNECTION START: fragment enabled, no non-fragment fallback"));
    co_return co_await connectAttempt(std::move(map), std::move(host), port, std::move(protocol));
}

QCoro::Task<> VpnEngineService::disconnect() {
    co_await stopSingBox(true);
}

// The map's own host wins over the argument, but the port argument wins over the map: {"host":
// "a", "port": 1} with host "b" and port 443 gives host "a" and port 443. A map that is not an
// object is replaced by an empty one, so the result can be indexed by key.
Json VpnEngineService::attemptMap(Json map, const QString& host, int port) {
    Json copy = map.is_object() ? std::move(map) : Json::object();
    if (member(copy, "host").is_null())
        copy["host"] = toStd(host);
    copy["port"] = port;
    return copy;
}

std::optional<QString> VpnEngineService::configurationText(const Json& attempt, const QString& protocol,
                                                           Logger& logger) {
    // Tested before the protocol, so a map that already is a full sing-box configuration is
    // accepted under any protocol name.
    if (SingboxConfigBuilder::isFullSingboxConfig(attempt))
        return SingboxConfigBuilder::buildFullConfig(attempt, logger);
    if (protocol != QLatin1String("vless"))
        return std::nullopt;
    return SingboxConfigBuilder::buildVlessRealityConfig(attempt, logger);
}

QCoro::Task<bool> VpnEngineService::connectAttempt(Json map, QString host, int port, QString protocol) {
    if (port < 1 || port > VpnEndpoint::kMaxPort)
        co_return fail(VpnEndpoint::unusablePortText(QString::number(port)));
    const Json copy = attemptMap(std::move(map), host, port);
    if (const Json& uuid = member(copy, "uuid"); uuid.is_string())
        m_logger.addSecret(jsonText(uuid)); // sing-box's own output must not show it either

    const std::optional<QString> configText = configurationText(copy, protocol, m_logger);
    if (!configText)
        co_return fail(QStringLiteral("Unsupported protocol ") + protocol);
    m_logger.log(QStringLiteral("CONNECTION START: native start host=") + jsonText(member(copy, "host")) +
                 QStringLiteral(" port=") + jsonText(member(copy, "port")) + QStringLiteral(" configBytes=") +
                 QString::number(configText->size()));
    co_return co_await startSingBox(*configText, std::move(protocol), std::move(host), port);
}

QCoro::Task<bool> VpnEngineService::startSingBox(QString configText, QString protocol, QString host,
                                                 int port) {
    QPointer<VpnEngineService> self(this);
    co_await stopSingBox();
    if (!self)
        co_return false;

    const std::optional<QString> executable = findSingBoxExecutable();
    if (!executable)
        co_return fail(m_platform.notFoundMessage());

    QPointer<QProcess> process;
    const auto run = std::make_shared<ProcessRun>();
    std::optional<QString> startError;
    try {
        m_platform.prepareConfigFolder();
        writeConfigFile(configText);
        m_logger.log(QStringLiteral("WINDOWS SING-BOX: starting ") + *executable + QStringLiteral(" -c ") +
                     *m_configPath);
        process = launch(*executable, run);
    } catch (...) {
        startError = errorText(std::current_exception());
    }
    if (!startError) {
        const bool started = co_await processStarted(process);
        if (!self)
            co_return false;
        if (!started) {
            startError = process ? process->errorString() : QStringLiteral("the process went away");
            if (process)
                process->deleteLater();
        }
    }
    if (startError) {
        co_await stopSingBox();
        if (!self)
            co_return false;
        co_return fail(QStringLiteral("Failed to start sing-box: ") + *startError);
    }

    setProcess(process);
    m_platform.processStarted(*process);

    co_await m_clock.sleep(kStartWait);
    if (!self)
        co_return false;
    if (!process || m_process != process) {
        // Gone before its start wait was over: say why, as far as this platform can tell.
        // The line is shown to the user: no credential in it, as in the log.
        const SingboxExit exit{run->exitCode, run->crashed || !run->ended,
                               m_logger.masked(run->output.lastErrorLine())};
        co_return fail(m_platform.exitedImmediatelyMessage(exit));
    }

    const bool healthy = co_await hasInternetThroughVpn();
    if (!self)
        co_return false;
    if (healthy) {
        if (m_probe)
            m_logger.log(QStringLiteral("CONNECTION SUCCESS: Windows sing-box health check passed"));
        co_return true;
    }
    fail(QStringLiteral("sing-box started but internet health check failed for ") + protocol +
         QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port));
    co_await stopSingBox(true);
    co_return false;
}

std::optional<QString> VpnEngineService::findSingBoxExecutable() {
    const QStringList candidates = m_platform.executableCandidates();
    for (const QString& candidate : candidates) {
        // The first existing file wins, so the platform's order is the priority; a directory of
        // that name is passed over.
        if (QFileInfo(candidate).isFile()) {
            m_logger.log(QStringLiteral("WINDOWS SING-BOX: found executable ") + candidate);
            return candidate;
        }
    }
    m_logger.log(QStringLiteral("WINDOWS SING-BOX: executable not found in [") +
                 candidates.join(QStringLiteral(", ")) + QLatin1Char(']'));
    return std::nullopt;
}

void VpnEngineService::writeConfigFile(const QString& text) {
    const QString path = m_platform.configPath();
    // Written beside the target and renamed over it, owner-only from the first byte: the file holds
    // the user's credential.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(QStringLiteral("cannot restrict ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray utf8 = text.toUtf8();
    // A short write or a failed commit throws, and the QSaveFile then discards its temporary file,
    // leaving the target as it was.
    if (file.write(utf8) != utf8.size() || !file.commit())
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    // Set after the commit succeeded, so the later removals act on a file this engine wrote.
    m_configPath = path;
}

QProcess* VpnEngineService::launch(const QString& executable, const std::shared_ptr<ProcessRun>& run) {
    // Parented to the engine, which is how the destructor finds processes that are no longer
    // m_process.
    auto* process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-c"), *m_configPath});
    process->setWorkingDirectory(QFileInfo(executable).absolutePath());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    m_platform.prepareProcess(*process);

    // Stateful decoders: a character split between two chunks still comes out whole.
    auto out = std::make_shared<QStringDecoder>(m_platform.outputEncoding());
    // Each stream needs its own decoder, or half a character from one would be joined to bytes of
    // the other.
    auto err = std::make_shared<QStringDecoder>(m_platform.outputEncoding());
    // Every chunk is logged as it comes; the run keeps the last error line for the failure text.
    const auto readOut = [this, process, out, run] {
        const QString text = out->decode(process->readAllStandardOutput());
        // Empty when a chunk held just the first part of a character, or when the exit handler
        // reads and nothing is left.
        if (text.isEmpty())
            return;
        m_logger.log(QStringLiteral("SING-BOX OUT: ") + text);
        run->output.take(SingboxOutput::Channel::Out, text);
    };
    const auto readErr = [this, process, err, run] {
        const QString text = err->decode(process->readAllStandardError());
        if (text.isEmpty())
            return;
        m_logger.log(QStringLiteral("SING-BOX ERR: ") + text);
        run->output.take(SingboxOutput::Channel::Err, text);
    };
    // Qualified because this class's own connect hides QObject::connect.
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, readOut);
    QObject::connect(process, &QProcess::readyReadStandardError, this, readErr);
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, run, readOut, readErr](int exitCode, QProcess::ExitStatus status) {
                         // Whatever it printed last is logged before its exit.
                         readOut();
                         readErr();
                         run->output.finish();
                         // The run is filled in before the process is given up, because
                         // startSingBox takes its failure text from it.
                         run->ended = true;
                         run->exitCode = exitCode;
                         run->crashed = status == QProcess::CrashExit;
                         m_logger.log(QStringLiteral("WINDOWS SING-BOX: exited code=") +
                                      QString::number(exitCode));
                         process->deleteLater();
                         if (m_process != process)
                             return; // stopped on purpose: the stop cleared it first
                         // Cleared before the handler is called, so the handler sees isRunning as
                         // false and may begin a new connect without stopping a dead process.
                         setProcess(nullptr);
                         if (m_unexpectedExit)
                             m_unexpectedExit(exitCode);
                     });
    process->start();
    return process;
}

// Every assignment of m_process goes through here, and the signal follows the assignment, so
// listeners read the new state.
void VpnEngineService::setProcess(QProcess* process) {
    if (m_process == process)
        return;
    m_process = process;
    emit runningChanged();
}

bool VpnEngineService::fail(const QString& reason) {
    m_lastError = reason;
    m_logger.log(QStringLiteral("CONNECTION FAILURE: ") + reason);
    return false;
}

QCoro::Task<> VpnEngineService::stopSingBox(bool killAll) {
    QPointer<VpnEngineService> self(this);
    const QPointer<QProcess> process = m_process;
    setProcess(nullptr); // cleared before the wait: isRunning already answers false
    if (process) {
        m_logger.log(QStringLiteral("WINDOWS SING-BOX: stopping pid=") +
                     QString::number(process->processId()));
        m_platform.requestStop(*process);
        const bool ended = co_await processEnded(process, m_clock, kStopWait);
        if (!self)
            co_return;
        // There is no wait after the kill; the finished handler logs the exit and deletes the
        // object later.
        if (!ended && process)
            process->kill();
    }
    // Outside the process branch because a failed start can leave a file without a current
    // process.
    if (m_configPath) {
        QFile::remove(*m_configPath);
        m_configPath.reset();
    }
    if (killAll) {
        co_await m_platform.sweep();
        if (!self)
            co_return;
    }
    m_logger.log(QStringLiteral("WINDOWS SING-BOX: stopped"));
}

QCoro::Task<bool> VpnEngineService::hasInternetThroughVpn() {
    if (!m_probe)
        co_return true; // the caller probes
    co_return co_await m_probe->passes();
}

} // namespace morvane
