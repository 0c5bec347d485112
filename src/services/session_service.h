#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace morvane {

class ApiClient;
class AuthService;
class Clock;
class Logger;

// One usage report; the fields are the report's body, in its order.
struct UsageReport {
    qint64 sessionId = 0;
    qint64 serverId = 0;
    qint64 bytesRx = 0;         // received since the tunnel came up
    qint64 bytesTx = 0;         // sent since the tunnel came up
    qint64 totalBytes = 0;      // received plus sent so far
    qint64 deltaBytes = 0;      // not yet reported
    qint64 durationSeconds = 0; // connected time so far
};

// The backend's record of a connection: opened when the tunnel is up, fed with usage, closed at
// the end. Nothing here fails towards the caller; every outcome is logged and folded into the
// result, and the connection controller decides what to do with it.
class SessionService {
public:
    SessionService(ApiClient& api, AuthService& auth, Clock& clock, Logger& logger);

    // The backend's session id, or absent when no session was opened. `stillWanted`, when given,
    // is asked just before the request goes out (the device id is read first, which takes a
    // while): when it says no, nothing is sent.
    QCoro::Task<std::optional<qint64>> startSession(qint64 serverId, QString vpnType, int port,
                                                    std::function<bool()> stillWanted = {});
    // True when the report was accepted, or when there was nothing to report.
    QCoro::Task<bool> sendUsage(UsageReport report);
    // True when the backend took the end; false after three failed tries.
    QCoro::Task<bool> endSession(qint64 sessionId, QString reason);

private:
    ApiClient& m_api;
    AuthService& m_auth;
    Clock& m_clock;
    Logger& m_logger;
};

} // namespace morvane
