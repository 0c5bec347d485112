#include "services/session_tracker.h"

#include "core/logger.h"
#include "platform/preferences.h"
#include "services/plan_service.h"
#include "services/session_service.h"
#include "services/traffic_stats_service.h"

#include <QPointer>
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

SessionTracker::SessionTracker(Clock& clock, Logger& logger, Preferences& preferences, PlanService& plans,
                               SessionService& sessions, TrafficStatsService& traffic, Connection connection,
                               QObject* parent)
    : QObject(parent), m_clock(clock), m_logger(logger), m_preferences(preferences), m_plans(plans),
      m_sessions(sessions), m_traffic(traffic), m_connection(std::move(connection)) {}

void SessionTracker::startTimer() {
    m_timer.reset();
    m_timer = m_clock.periodic(kTickPeriod, [this] { tick(); });
}

QCoro::Task<> SessionTracker::tick() {
    QPointer<SessionTracker> self(this);
    const quint64 epoch = m_connection.current();
    if (const std::optional<qint64> startedAt = m_preferences.getInt(Keys::connectStartedAt))
        m_connectedSeconds =
            std::max<qint64>(0, (m_clock.nowMs() - *startedAt) / 1000); // a clock set back shows 0
    else
        ++m_connectedSeconds;

    if (m_sessionLimitSeconds <= 0 || m_connectedSeconds < m_sessionLimitSeconds) {
        co_await m_connection.readSpeeds();
        if (!self || m_connection.current() != epoch)
            co_return;
        co_await sendUsageHeartbeat(false);
        if (!self || m_connection.current() != epoch)
            co_return;
        emit changed();
        co_return;
    }
    if (m_planRewardEnabled)
        setRewardReconnectRequired();
    co_await m_connection.endForLimit(QStringLiteral("session_limit_reached"));
}

void SessionTracker::setLimits(const ConnectionLimits& limits) {
    m_sessionLimitSeconds = limits.sessionLimitSeconds;
    m_dataLimitBytes = limits.dataLimitBytes;
}

QCoro::Task<> SessionTracker::sendUsageHeartbeat(bool force) {
    QPointer<SessionTracker> self(this);
    // The report keeps the books of the session it began for, whatever opens meanwhile.
    const std::shared_ptr<UsageBooks> books = m_books;
    if (force) {
        // The last report of a session (before its end, or a sign-in's re-binding) must not be
        // dropped for a regular one still on its way: it waits for it, then reports the rest.
        while (books->heartbeatInFlight && !books->forgotten) {
            co_await m_settled.next();
            if (!self)
                co_return;
        }
    }
    if (books->forgotten || !books->sessionId || !books->serverId || books->heartbeatInFlight)
        co_return;
    // Once the session's last report and end are under way, no regular report may follow them: the
    // backend may have ended the session already.
    if (!force && m_closingSessionEpoch == books->sessionEpoch)
        co_return;
    if (!force &&
        (books->usageRejections > 0 ? m_connectedSeconds < books->nextUsageTrySecond
                                    : m_connectedSeconds - books->lastHeartbeatSecond < kReportEverySeconds))
        co_return;

    // Busy from here on, not only while the request runs: a tick that comes while this one still
    // takes its snapshot must not report the same traffic a second time.
    books->heartbeatInFlight = true;
    const qint64 sessionId = *books->sessionId;
    const qint64 serverId = *books->serverId;
    const QString id = QString::number(sessionId);
    const auto release = [this, books] {
        books->heartbeatInFlight = false;
        m_settled.wake();
    };

    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self)
        co_return;
    if (books->forgotten) {
        release();
        co_return;
    }
    if (!snapshot) {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: no traffic snapshot session_id=") + id);
        release();
        co_return;
    }
    const UsageBooks::Count count = books->count(*snapshot);
    if (count.baseline) {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: baseline initialized session_id=") % id % u" rx=" %
                     QString::number(snapshot->rxBytes) % u" tx=" % QString::number(snapshot->txBytes) %
                     u" uid_rx=" % QString::number(snapshot->uidRxBytes) % u" uid_tx=" %
                     QString::number(snapshot->uidTxBytes));
        release();
        co_return;
    }
    if (count.sourceChanged)
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: counter source changed session_id=") % id %
                     u" from=" % sourceName(count.previousSource) % u" to=" % sourceName(snapshot->source) %
                     (count.fromZero ? u"; counted from the adapter's 0 at the last reading"
                                     : u"; nothing counted for this interval"));
    const qint64 total = count.totalBytes;
    const qint64 delta = count.deltaBytes;
    const bool fromUid = count.fromUid;

    // Only the session tracked now has a limit to reach; an older one's last report just reports.
    if (books == m_books && m_dataLimitBytes > 0 && total >= m_dataLimitBytes) {
        m_logger.log(QStringLiteral("SESSION DATA LIMIT: reached total_bytes=") % QString::number(total) %
                     u" limit_bytes=" % QString::number(m_dataLimitBytes));
        if (m_planRewardEnabled)
            setRewardReconnectRequired();
        m_dataLimitBytes = 0;
        release(); // the disconnect's own final report must run
        // When this is the last report of a disconnect or a re-binding, the limit's disconnect
        // closes the session in its place: those leave the session to it. A regular report leaves
        // a session that is being closed already to its closer, whose end follows its last report.
        if (force)
            m_closingSessionEpoch = 0;
        co_await m_connection.endForLimit(QStringLiteral("data_limit_reached"));
        co_return;
    }

    m_logger.log(QStringLiteral("SESSION HEARTBEAT: counters session_id=") % id % u" source=" %
                 (fromUid ? u"uid" : u"device") % u" rx=" % QString::number(snapshot->rxBytes) % u" tx=" %
                 QString::number(snapshot->txBytes) % u" uid_rx=" % QString::number(snapshot->uidRxBytes) %
                 u" uid_tx=" % QString::number(snapshot->uidTxBytes) % u" baseline_rx=" %
                 numberOrNull(books->baselineRxBytes) % u" baseline_tx=" %
                 numberOrNull(books->baselineTxBytes) % u" baseline_uid_rx=" %
                 numberOrNull(books->baselineUidRxBytes) % u" baseline_uid_tx=" %
                 numberOrNull(books->baselineUidTxBytes) % u" total_bytes=" % QString::number(total) %
                 u" delta_bytes=" % QString::number(delta));
    if (delta <= 0) {
        books->lastHeartbeatSecond = m_connectedSeconds;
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
        report.bytesRx = count.bytesRx;
        report.bytesTx = count.bytesTx;
        report.totalBytes = total;
        report.deltaBytes = delta;
        report.durationSeconds = duration;
        accepted = co_await m_sessions.sendUsage(report);
    } catch (...) {
        accepted = false;
    }
    if (!self)
        co_return;
    release();
    if (accepted) {
        books->usageRejections = 0;
        books->lastReportedTotalBytes = total;
        books->lastHeartbeatSecond = m_connectedSeconds; // the next report is due 30 s after this answer
        m_plans.invalidateCache();
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: accepted session_id=") % id % u" sent_total_bytes=" %
                     QString::number(total));
    } else {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: rejected session_id=") % id % u" delta_bytes=" %
                     QString::number(delta) % u" total_bytes=" % QString::number(total));
        const qint64 pause = size_t(books->usageRejections) < kUsageRetrySeconds.size()
                                 ? kUsageRetrySeconds[size_t(books->usageRejections)]
                                 : kReportEverySeconds;
        ++books->usageRejections;
        books->nextUsageTrySecond = m_connectedSeconds + pause;
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: next try in ") % QString::number(pause) %
                     u" s session_id=" % id);
    }
}

QCoro::Task<bool> SessionTracker::startSessionTracking(qint64 serverId, QString protocol, int port,
                                                       quint64 attempt) {
    QPointer<SessionTracker> self(this);
    const int sessionPort = port < 1 ? 443 : port;
    const QString vpnType = protocol.isEmpty() ? QStringLiteral("vless") : protocol;
    // Asked for only while its connection is the current one: never for a tunnel that has gone.
    // (Named: GCC 12 destroys a lambda written inside a co_await expression twice.)
    std::function<bool()> stillCurrent = [self, attempt] { return self && self->m_connection.current() == attempt; };
    const std::optional<qint64> sessionId =
        co_await m_sessions.startSession(serverId, vpnType, sessionPort, std::move(stillCurrent));
    if (!self)
        co_return false;
    if (m_connection.current() != attempt) {
        // The connection ended while the backend opened its session: close it at once, with the
        // reason that connection ended for, so the backend keeps no session without a tunnel.
        if (sessionId)
            co_await m_sessions.endSession(*sessionId, m_connection.lastEndReason());
        co_return false;
    }
    if (!sessionId) {
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: tracking not started; no session id"));
        co_return false;
    }

    ++m_sessionEpoch;
    // An older session's last report may still be on its way: it keeps its own books.
    openUsageBooks(sessionId, serverId);
    m_preferences.setInt(Keys::activeSessionId, *sessionId);
    m_preferences.setInt(Keys::activeSessionServerId, serverId);
    co_await resetUsageTrackingBaseline();
    if (!self)
        co_return false;
    m_logger.log(QStringLiteral("SESSION HEARTBEAT: tracking started session_id=") %
                 QString::number(*sessionId) % u" server=" % QString::number(serverId));
    co_return true;
}

void SessionTracker::resumeStoredSession(qint64 serverId) {
    ++m_sessionEpoch;
    openUsageBooks(m_preferences.getInt(Keys::activeSessionId),
                   m_preferences.getInt(Keys::activeSessionServerId).value_or(serverId));
}

QCoro::Task<> SessionTracker::resetUsageTrackingBaseline() {
    QPointer<SessionTracker> self(this);
    const std::shared_ptr<UsageBooks> books = m_books;
    const std::optional<TrafficStatsSnapshot> snapshot = co_await m_traffic.getSnapshot();
    if (!self || books != m_books)
        co_return;
    // A usage report that came while the counters were read has taken the baseline already, and
    // may have reported from it: it stands.
    if (books->baselineRxBytes && books->baselineTxBytes)
        co_return;
    books->setBaseline(snapshot);
    books->lastReportedTotalBytes = 0;
    books->lastHeartbeatSecond = 0;
    books->usageRejections = 0;
    if (snapshot)
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: baseline rx=") % QString::number(snapshot->rxBytes) %
                     u" tx=" % QString::number(snapshot->txBytes) % u" uid_rx=" %
                     QString::number(snapshot->uidRxBytes) % u" uid_tx=" %
                     QString::number(snapshot->uidTxBytes));
}

QCoro::Task<> SessionTracker::endSessionTracking(QString reason) {
    QPointer<SessionTracker> self(this);
    if (m_books->sessionId) {
        const quint64 session = m_sessionEpoch;
        m_lastEndedSessionId = m_books->sessionId;
        co_await m_sessions.endSession(*m_books->sessionId, reason);
        // The end can take long (three tries); a session opened meanwhile is not this one's to forget.
        if (!self || m_sessionEpoch != session)
            co_return;
    }
    resetSessionTracking();
}

void SessionTracker::openUsageBooks(std::optional<qint64> sessionId, std::optional<qint64> serverId) {
    m_books = std::make_shared<UsageBooks>();
    m_books->sessionEpoch = m_sessionEpoch;
    m_books->sessionId = sessionId;
    m_books->serverId = serverId;
    m_settled.wake(); // a last report waiting on the old books looks again
}

void SessionTracker::resetSessionTracking() {
    // What was counted since the last accepted report is given up with the session, unless a
    // disconnect or a re-binding is closing it: its last report, still on its way, counts on these
    // books before the session's end.
    if (!closingElsewhere())
        m_books->forgotten = true;
    ++m_sessionEpoch;
    openUsageBooks(std::nullopt, std::nullopt);
    m_dataLimitBytes = 0;
    m_planRewardEnabled = false;
    m_preferences.remove(Keys::activeSessionId);
    m_preferences.remove(Keys::activeSessionServerId);
}

void SessionTracker::forgetLostSession() {
    if (m_books->sessionId)
        m_logger.log(QStringLiteral("SESSION HEARTBEAT: session forgotten without an end, the tunnel is gone "
                                    "session_id=") +
                     QString::number(*m_books->sessionId));
    resetSessionTracking();
}

SessionTracker::Closing SessionTracker::beginClosing() {
    Closing closing;
    closing.elsewhere = closingElsewhere();
    closing.sessionId = m_books->sessionId;
    closing.sessionEpoch = m_sessionEpoch;
    if (m_books->sessionId)
        m_closingSessionEpoch = m_sessionEpoch;
    return closing;
}

QCoro::Task<> SessionTracker::closeSession(Closing closing, QString reason) {
    QPointer<SessionTracker> self(this);
    co_await sendUsageHeartbeat(true);
    if (!self)
        co_return;
    if (m_sessionEpoch == closing.sessionEpoch)
        co_await endSessionTracking(reason);
    else if (closing.sessionId && closing.sessionId != m_lastEndedSessionId)
        // Forgotten meanwhile, and maybe a newer connection's session is tracked now: end only
        // this one, unless another step has ended it already.
        co_await m_sessions.endSession(*closing.sessionId, reason);
}

QCoro::Task<> SessionTracker::closeForRebinding(Closing closing, QString reason) {
    QPointer<SessionTracker> self(this);
    if (closing.elsewhere) {
        // The session is its closer's, whose last report and end go on its books; the tracking
        // moves on (unless the session was forgotten meanwhile).
        if (m_sessionEpoch == closing.sessionEpoch)
            resetSessionTracking();
        co_return;
    }
    co_await sendUsageHeartbeat(true);
    if (!self)
        co_return;
    if (m_sessionEpoch != closing.sessionEpoch) {
        // A connection opened or forgot a session meanwhile: end only the one this re-binding set
        // out to close, unless another step has ended it already.
        if (closing.sessionId && closing.sessionId != m_lastEndedSessionId) {
            m_lastEndedSessionId = closing.sessionId;
            co_await m_sessions.endSession(*closing.sessionId, reason);
        }
        co_return;
    }
    co_await endSessionTracking(reason); // without a session, only forgets it
}

void SessionTracker::setRewardReconnectRequired() {
    m_rewardReconnectRequired = true;
    m_preferences.setBool(Keys::rewardReconnectRequired, true);
    emit changed();
}

void SessionTracker::restoreRewardReconnectRequired() {
    m_rewardReconnectRequired = m_preferences.getBool(Keys::rewardReconnectRequired).value_or(false);
}

void SessionTracker::clearRewardReconnectRequired() {
    m_rewardReconnectRequired = false;
    emit changed();
    m_preferences.setBool(Keys::rewardReconnectRequired, false);
}

} // namespace morvane
