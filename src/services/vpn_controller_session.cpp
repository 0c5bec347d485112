// The connection timer, the backend session with its usage reports, and the plan's limits.
#include "core/error.h"
#include "core/logger.h"
#include "platform/preferences.h"
#include "services/plan_service.h"
#include "services/session_service.h"
#include "services/traffic_stats_service.h"
#include "services/vpn_controller.h"

#include <QCoroSignal>
#include <QStringBuilder>
#include <algorithm>

namespace morvane {

namespace {

QString numberOrNull(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString sourceName(const std::optional<TrafficSource>& source) {
    if (!source)
        return QStringLiteral("null");
    return *source == TrafficSource::TunnelAdapter ? QStringLiteral("tunnel") : QStringLiteral("machine");
}

} // namespace

void VpnController::startTimer() {
    m_usageTimer.reset();
    m_usageTimer = m_clock.periodic(kTickPeriod, [this] { tick(); });
}

QCoro::Task<> VpnController::tick() {
    QPointer<VpnController> self(this);
    const quint64 epoch = m_connectionEpoch;
    if (const std::optional<qint64> startedAt = m_preferences.getInt(Keys::connectStartedAt))
        m_connectedSeconds =
            std::max<qint64>(0, (m_clock.nowMs() - *startedAt) / 1000); // a clock set back shows 0
    else
        ++m_connectedSeconds;

    if (m_sessionLimitSeconds <= 0 || m_connectedSeconds < m_sessionLimitSeconds) {
        co_await updateTrafficStats(epoch);
        if (!self || !stillCurrent(epoch))
            co_return;
        co_await sendUsageHeartbeat(false);
        if (!self || !stillCurrent(epoch))
            co_return;
        notify();
        co_return;
    }
    if (m_planRewardEnabled)
        setRewardReconnectRequired();
    co_await disconnect(false, QStringLiteral("session_limit_reached"));
}

void VpnController::applyPlanLimits(const PlanStatus& plan) {
    const std::optional<qint64> minutes = m_planRewardEnabled && plan.rewardMinutes >= 1
                                              ? std::optional<qint64>(plan.rewardMinutes)
                                              : plan.sessionLimitMinutes;
    m_sessionLimitSeconds = minutes && *minutes > 0 ? *minutes * 60 : 0;

    const std::optional<qint64> megabytes =
        m_planRewardEnabled && plan.rewardDataMb > 0
            ? std::optional<qint64>(plan.rewardDataMb)
            : (plan.dataRemainingMb ? plan.dataRemainingMb : plan.dataLimitMb);
    m_dataLimitBytes = megabytes && *megabytes > 0 ? *megabytes * kBytesPerMegabyte : 0;
}

QCoro::Task<> VpnController::sendUsageHeartbeat(bool force) {
    QPointer<VpnController> self(this);
    if (force && m_heartbeatInFlight) {
        // The last report of a session (before its end, or a sign-in's re-binding) must not be
        // dropped for a regular one still on its way: it waits for it, then reports the rest.
        const quint64 waitingFor = m_sessionEpoch;
        while (m_heartbeatInFlight && m_sessionEpoch == waitingFor) {
            co_await qCoro(this, &VpnController::settled);
            if (!self)
                co_return;
        }
        if (m_sessionEpoch != waitingFor)
            co_return;
    }
    if (!m_activeSessionId || !m_activeSessionServerId || m_heartbeatInFlight)
        co_return;
    // Once the session's last report and end are under way, no regular report may follow them: the
    // backend may have ended the session already.
    if (!force && m_closingSessionEpoch == m_sessionEpoch)
        co_return;
    if (!force && (m_usageRejections > 0 ? m_connectedSeconds < m_nextUsageTrySecond
                                         : m_connectedSeconds - m_lastHeartbeatSecond < kReportEverySeconds))
        co_return;

    // Busy from here on, not only while the request runs: a tick that comes while this one still
    // takes its snapshot must not report the same traffic a second time.
    m_heartbeatInFlight = true;
    const quint64 session = m_sessionEpoch;
    const qint64 sessionId = *m_activeSessionId;
    const qint64 serverId = *m_activeSessionServerId;
    const QString id = QString::number(sessionId);
    // The mark belongs to this session: once it is forgotten, a new one keeps its own mark.
    const auto release = [this, session] {
        if (m_sessionEpoch == session)
            m_heartbeatInFlight = false;
        emit settled();
    };

    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self || m_sessionEpoch != session)
        co_return;
    if (!snapshot) {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: no traffic snapshot session_id=") + id);
        release();
        co_return;
    }
    if (!m_baselineRxBytes || !m_baselineTxBytes) {
        setUsageBaseline(snapshot);
        m_lastReportedTotalBytes = 0;
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: baseline initialized session_id=") % id % u" rx=" %
                     QString::number(snapshot->rxBytes) % u" tx=" % QString::number(snapshot->txBytes) %
                     u" uid_rx=" % QString::number(snapshot->uidRxBytes) % u" uid_tx=" %
                     QString::number(snapshot->uidTxBytes));
        release();
        co_return;
    }

    if (snapshot->source != m_baselineSource) {
        // The adapter's first reading after one that found it at 0 counts from 0; any other change
        // of source leaves the interval uncounted, as its two readings cannot be compared.
        const bool fromZero = snapshot->source == TrafficSource::TunnelAdapter && m_lastReadingTunnelAtZero;
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: counter source changed session_id=") % id %
                     u" from=" % sourceName(m_baselineSource) % u" to=" % sourceName(snapshot->source) %
                     (fromZero ? u"; counted from the adapter's 0 at the last reading"
                               : u"; nothing counted for this interval"));
        const qint64 carriedRx = m_countedRxBytes;
        const qint64 carriedTx = m_countedTxBytes;
        TrafficStatsSnapshot baseline = *snapshot;
        if (fromZero)
            baseline.rxBytes = baseline.txBytes = 0;
        setUsageBaseline(baseline);
        m_carriedRxBytes = m_countedRxBytes = carriedRx;
        m_carriedTxBytes = m_countedTxBytes = carriedTx;
    }
    m_lastReadingTunnelAtZero = snapshot->tunnelAdapterAtZero;

    const auto atLeastZero = [](qint64 value) { return std::max<qint64>(0, value); };
    const qint64 rxDelta = atLeastZero(snapshot->rxBytes - *m_baselineRxBytes);
    const qint64 txDelta = atLeastZero(snapshot->txBytes - *m_baselineTxBytes);
    const qint64 uidRxDelta =
        m_baselineUidRxBytes ? atLeastZero(snapshot->uidRxBytes - *m_baselineUidRxBytes) : 0;
    const qint64 uidTxDelta =
        m_baselineUidTxBytes ? atLeastZero(snapshot->uidTxBytes - *m_baselineUidTxBytes) : 0;
    const bool fromUid = uidRxDelta + uidTxDelta > rxDelta + txDelta;
    const qint64 bytesRx = m_carriedRxBytes + (fromUid ? uidRxDelta : rxDelta);
    const qint64 bytesTx = m_carriedTxBytes + (fromUid ? uidTxDelta : txDelta);
    const qint64 total = bytesRx + bytesTx;
    m_countedRxBytes = std::max(m_countedRxBytes, bytesRx);
    m_countedTxBytes = std::max(m_countedTxBytes, bytesTx);
    const qint64 delta = total - m_lastReportedTotalBytes.value_or(0);

    if (m_dataLimitBytes > 0 && total >= m_dataLimitBytes) {
        m_logger.log(QStringLiteral("SESSION DATA LIMIT: reached total_bytes=") % QString::number(total) %
                     u" limit_bytes=" % QString::number(m_dataLimitBytes));
        if (m_planRewardEnabled)
            setRewardReconnectRequired();
        m_dataLimitBytes = 0;
        release(); // the disconnect's own final report must run
        // The limit's disconnect closes the session, even when this is the last report of a
        // disconnect or a re-binding already under way: those leave the session to it.
        m_closingSessionEpoch = 0;
        co_await disconnect(false, QStringLiteral("data_limit_reached"));
        co_return;
    }

    m_logger.log(QStringLiteral("SESSION HEARTBEAT: counters session_id=") % id % u" source=" %
                 (fromUid ? u"uid" : u"device") % u" rx=" % QString::number(snapshot->rxBytes) % u" tx=" %
                 QString::number(snapshot->txBytes) % u" uid_rx=" % QString::number(snapshot->uidRxBytes) %
                 u" uid_tx=" % QString::number(snapshot->uidTxBytes) % u" baseline_rx=" %
                 numberOrNull(m_baselineRxBytes) % u" baseline_tx=" % numberOrNull(m_baselineTxBytes) %
                 u" baseline_uid_rx=" % numberOrNull(m_baselineUidRxBytes) % u" baseline_uid_tx=" %
                 numberOrNull(m_baselineUidTxBytes) % u" total_bytes=" % QString::number(total) %
                 u" delta_bytes=" % QString::number(delta));
    if (delta <= 0) {
        m_lastHeartbeatSecond = m_connectedSeconds;
        release();
        co_return;
    }

    const qint64 duration = m_connectedSeconds;
    m_logger.log(QStringLiteral("SESSION HEARTBEAT: sending session_id=") % id % u" server_id=" %
                 QString::number(serverId) % u" delta_bytes=" % QString::number(delta) % u" total_bytes=" %
                 QString::number(total) % u" duration=" % QString::number(duration));
    bool accepted = false;
    try {
        UsageReport report;
        report.sessionId = sessionId;
        report.serverId = serverId;
        report.bytesRx = bytesRx;
        report.bytesTx = bytesTx;
        report.totalBytes = total;
        report.deltaBytes = delta;
        report.durationSeconds = duration;
        accepted = co_await m_sessions.sendUsage(report);
    } catch (...) {
        accepted = false;
    }
    if (!self || m_sessionEpoch != session)
        co_return;
    release();
    if (accepted) {
        m_usageRejections = 0;
        m_lastReportedTotalBytes = total;
        m_lastHeartbeatSecond = m_connectedSeconds; // the next report is due 30 s after this answer
        m_plans.invalidateCache();
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: accepted session_id=") % id % u" sent_total_bytes=" %
                     QString::number(total));
    } else {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: rejected session_id=") % id % u" delta_bytes=" %
                     QString::number(delta) % u" total_bytes=" % QString::number(total));
        const qint64 pause = size_t(m_usageRejections) < kUsageRetrySeconds.size()
                                 ? kUsageRetrySeconds[size_t(m_usageRejections)]
                                 : kReportEverySeconds;
        ++m_usageRejections;
        m_nextUsageTrySecond = m_connectedSeconds + pause;
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: next try in ") % QString::number(pause) %
                     u" s session_id=" % id);
    }
}

QCoro::Task<bool> VpnController::startSessionTracking(VpnServer server, quint64 epoch) {
    QPointer<VpnController> self(this);
    const int port = m_connectedPort < 1 ? 443 : m_connectedPort;
    const QString vpnType = m_connectedProtocol.isEmpty() ? QStringLiteral("vless") : m_connectedProtocol;
    const std::optional<qint64> sessionId = co_await m_sessions.startSession(server.id, vpnType, port);
    if (!self)
        co_return false;
    if (!stillCurrent(epoch)) {
        // The connection ended while the backend opened its session: close it at once, with the
        // reason that connection ended for, so the backend keeps no session without a tunnel.
        if (sessionId)
            co_await m_sessions.endSession(*sessionId, m_lastDisconnectReason);
        co_return false;
    }
    if (!sessionId) {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: tracking not started; no session id"));
        co_return false;
    }

    ++m_sessionEpoch;
    m_activeSessionId = sessionId;
    m_activeSessionServerId = server.id;
    m_heartbeatInFlight = false;
    // Nothing of an earlier session carries over, not even while this one's baseline is read: a
    // last report in that moment must not count from another session's readings.
    setUsageBaseline(std::nullopt);
    m_lastReportedTotalBytes.reset();
    m_lastHeartbeatSecond = 0;
    m_usageRejections = 0;
    emit settled();
    m_preferences.setInt(Keys::activeSessionId, *sessionId);
    m_preferences.setInt(Keys::activeSessionServerId, server.id);
    co_await resetUsageTrackingBaseline();
    if (!self)
        co_return false;
    m_logger.log(QStringLiteral("SESSION HEARTBEAT: tracking started session_id=") %
                 QString::number(*sessionId) % u" server=" % QString::number(server.id));
    co_return true;
}

QCoro::Task<> VpnController::resetUsageTrackingBaseline() {
    QPointer<VpnController> self(this);
    const quint64 session = m_sessionEpoch;
    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self || m_sessionEpoch != session)
        co_return;
    setUsageBaseline(snapshot);
    m_lastReportedTotalBytes = 0;
    m_lastHeartbeatSecond = 0;
    m_usageRejections = 0;
    if (snapshot)
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: baseline rx=") % QString::number(snapshot->rxBytes) %
                     u" tx=" % QString::number(snapshot->txBytes) % u" uid_rx=" %
                     QString::number(snapshot->uidRxBytes) % u" uid_tx=" %
                     QString::number(snapshot->uidTxBytes));
}

QCoro::Task<> VpnController::endSessionTracking(QString reason) {
    QPointer<VpnController> self(this);
    if (m_activeSessionId) {
        const quint64 session = m_sessionEpoch;
        m_lastEndedSessionId = m_activeSessionId;
        co_await m_sessions.endSession(*m_activeSessionId, reason);
        // The end can take long (three tries); a session opened meanwhile is not this one's to forget.
        if (!self || m_sessionEpoch != session)
            co_return;
    }
    resetSessionTracking();
}

void VpnController::setUsageBaseline(const std::optional<TrafficStatsSnapshot>& snapshot) {
    const auto field = [&snapshot](qint64 TrafficStatsSnapshot::*member) {
        return snapshot ? std::optional<qint64>((*snapshot).*member) : std::nullopt;
    };
    m_baselineRxBytes = field(&TrafficStatsSnapshot::rxBytes);
    m_baselineTxBytes = field(&TrafficStatsSnapshot::txBytes);
    m_baselineUidRxBytes = field(&TrafficStatsSnapshot::uidRxBytes);
    m_baselineUidTxBytes = field(&TrafficStatsSnapshot::uidTxBytes);
    m_baselineSource = snapshot ? std::optional<TrafficSource>(snapshot->source) : std::nullopt;
    m_lastReadingTunnelAtZero = snapshot && snapshot->tunnelAdapterAtZero;
    m_carriedRxBytes = m_carriedTxBytes = 0;
    m_countedRxBytes = m_countedTxBytes = 0;
}

void VpnController::resetSessionTracking() {
    ++m_sessionEpoch;
    m_activeSessionId.reset();
    m_activeSessionServerId.reset();
    setUsageBaseline(std::nullopt);
    m_lastReportedTotalBytes.reset();
    m_dataLimitBytes = 0;
    m_planRewardEnabled = false;
    m_lastHeartbeatSecond = 0;
    m_heartbeatInFlight = false;
    m_usageRejections = 0;
    m_preferences.remove(Keys::activeSessionId);
    m_preferences.remove(Keys::activeSessionServerId);
    emit settled(); // a final report waiting for this session's last one has nothing left to wait for
}

void VpnController::setRewardReconnectRequired() {
    m_rewardReconnectRequired = true;
    m_preferences.setBool(Keys::rewardReconnectRequired, true);
    notify();
}

void VpnController::clearRewardReconnectRequired() {
    m_rewardReconnectRequired = false;
    notify();
    m_preferences.setBool(Keys::rewardReconnectRequired, false);
}

} // namespace morvane
