#pragma once

#include "core/clock.h"
#include "core/wakeup.h"
#include "services/connection_limits.h"
#include "services/usage_books.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class Logger;
class PlanService;
class Preferences;
class SessionService;
class TrafficStatsService;

// The backend session of the connection that is up: it is opened, reported on every 30 seconds of
// connected time (with the books of what was counted and sent) and closed, while a one-second
// timer counts the connected time. The connection's time and data limits are tested here, and the
// flag that a limit ended a reward connection is kept here. The tracker never ends the connection:
// the connection controller decides about the connection, and is asked to end it when a limit is
// reached.
class SessionTracker : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds kTickPeriod = 1s;
    // Seconds of connected time between usage reports.
    static constexpr qint64 kReportEverySeconds = 30;
    // Seconds of connected time before a rejected usage report is tried again: growing pauses,
    // then every kReportEverySeconds, so a backend in trouble is not asked once a second.
    static constexpr std::array<qint64, 4> kUsageRetrySeconds{2, 4, 8, 16};
    static constexpr qint64 kDefaultSessionLimitSeconds = 3600;

    struct Keys {
        static constexpr QLatin1String activeSessionId{"active_session_id"};
        static constexpr QLatin1String activeSessionServerId{"active_session_server_id"};
        static constexpr QLatin1String rewardReconnectRequired{"reward_reconnect_required"};
        // When the connection came up (ms since the epoch): written by the controller, read by
        // every tick.
        static constexpr QLatin1String connectStartedAt{"connect_started_at"};
    };

    // What the tracker asks of the connection it serves.
    struct Connection {
        // Which connection is the current one (the controller's attempt): a tick or a session
        // opening that resumes for an earlier one goes no further.
        std::function<quint64()> current;
        // Reads the live speeds; each tick awaits it before its report.
        std::function<QCoro::Task<>()> readSpeeds;
        // A limit is reached: the connection ends with `reason`. Awaited.
        std::function<QCoro::Task<>(QString reason)> endForLimit;
        // The reason the last connection ended for.
        std::function<QString()> lastEndReason;
    };

    SessionTracker(Clock& clock, Logger& logger, Preferences& preferences, PlanService& plans,
                   SessionService& sessions, TrafficStatsService& traffic, Connection connection,
                   QObject* parent = nullptr);

    // ---- Connected time ----

    qint64 connectedSeconds() const { return m_connectedSeconds; }
    void resetConnectedSeconds() { m_connectedSeconds = 0; }
    // Starts (or starts again) the one-second tick: the connected time, the speeds, the usage
    // report when one is due, and the time limit.
    void startTimer();
    void stopTimer() { m_timer.reset(); }

    // ---- Limits ----

    qint64 sessionLimitSeconds() const { return m_sessionLimitSeconds; }
    qint64 dataLimitBytes() const { return m_dataLimitBytes; }
    void setLimits(const ConnectionLimits& limits);
    // The plan's reward is on: the limits are the reward's, and a limit that ends the connection
    // raises rewardReconnectRequired.
    bool planRewardEnabled() const { return m_planRewardEnabled; }
    void setPlanRewardEnabled(bool enabled) { m_planRewardEnabled = enabled; }

    // ---- The reward flag ----

    bool rewardReconnectRequired() const { return m_rewardReconnectRequired; }
    // Reads the stored flag.
    void restoreRewardReconnectRequired();
    // Lowers the flag and stores that.
    void clearRewardReconnectRequired();
    // Lowers the flag for this run only (a new connection, the user's disconnect); what is stored
    // stays until clearRewardReconnectRequired.
    void dropRewardReconnectRequired() { m_rewardReconnectRequired = false; }

    // ---- The session ----

    std::optional<qint64> activeSessionId() const { return m_books->sessionId; }
    // Opens a backend session for the connection `attempt` on `serverId` (the port 443 when below
    // 1, the protocol "vless" when empty) and starts counting its usage. False when none was
    // opened: the connection then stays up without reports.
    QCoro::Task<bool> startSessionTracking(qint64 serverId, QString protocol, int port, quint64 attempt);
    // Tracks the session stored by an earlier run (none when none is stored), for a tunnel found
    // running; its server is `serverId` unless one is stored.
    void resumeStoredSession(qint64 serverId);
    // Counting starts over from the counters now.
    QCoro::Task<> resetUsageTrackingBaseline();
    // Ends the session tracked now (when there is one) with `reason`, then forgets it.
    QCoro::Task<> endSessionTracking(QString reason);
    // Forgets the session without an end request, with what was counted since its last accepted
    // report (unless it is being closed: its closer's last report still counts on its books); the
    // limits and the reward of the connection go with it.
    void resetSessionTracking();
    // The tunnel is gone: the session is forgotten, and that is logged.
    void forgetLostSession();

    // What a disconnect or a sign-in's re-binding sets out to close, taken when it begins.
    struct Closing {
        // An earlier disconnect or re-binding is closing this session already.
        bool elsewhere = false;
        std::optional<qint64> sessionId;
        quint64 sessionEpoch = 0;
    };
    // Marks the session tracked now as being closed: no regular report follows its last one.
    Closing beginClosing();
    // A disconnect's part: the last report of the session, then its end with `reason` (of that
    // session only, when another is tracked by then, and unless another step ended it already).
    QCoro::Task<> closeSession(Closing closing, QString reason);
    // A re-binding's part: as closeSession, but a session that another step is closing is only
    // forgotten, and a session ended here is never ended again.
    QCoro::Task<> closeForRebinding(Closing closing, QString reason);

signals:
    // The connected time (after each tick) or the reward flag changed.
    void changed();

private:
    QCoro::Task<> tick();
    QCoro::Task<> sendUsageHeartbeat(bool force);
    // Opens fresh books for the session now tracked (none when `sessionId` is empty).
    void openUsageBooks(std::optional<qint64> sessionId, std::optional<qint64> serverId);
    void setRewardReconnectRequired();
    // The session tracked now is being closed already, by a disconnect or a sign-in's re-binding,
    // which sends its last report and its end.
    bool closingElsewhere() const { return m_books->sessionId && m_closingSessionEpoch == m_sessionEpoch; }

    Clock& m_clock;
    Logger& m_logger;
    Preferences& m_preferences;
    PlanService& m_plans;
    SessionService& m_sessions;
    TrafficStatsService& m_traffic;
    Connection m_connection;

    qint64 m_connectedSeconds = 0;
    std::unique_ptr<ClockTimer> m_timer;
    qint64 m_sessionLimitSeconds = kDefaultSessionLimitSeconds;
    qint64 m_dataLimitBytes = 0;
    bool m_planRewardEnabled = false;
    bool m_rewardReconnectRequired = false;

    // The books of the session tracked now; new books whenever a session is opened or forgotten.
    // Each session's reports hold on to its books: a last report still reading the counters when a
    // newer connection opens its session finishes on the old session's books, and the new session
    // starts from a clean slate.
    std::shared_ptr<UsageBooks> m_books = std::make_shared<UsageBooks>();
    // Raised when a session is opened or forgotten, so a usage report that resumes after its
    // session went away leaves the new one alone.
    quint64 m_sessionEpoch = 0;
    // The session (by its epoch) whose last report and end are under way; 0 when none.
    quint64 m_closingSessionEpoch = 0;
    // The last session whose end was sent, so that no step ends it a second time.
    std::optional<qint64> m_lastEndedSessionId;
    // Woken when a usage report has ended or a session's books changed: a last report that waits
    // for a regular one looks again.
    Wakeup m_settled;
};

} // namespace morvane
