/*
 * Reports a connection to the backend in three kinds of POST: start, usage and end. Each method
 * builds a JSON body, lets jsonPost wrap it and waits for ApiClient to send it; an exception from
 * that is logged and becomes an absent id or false. Start and usage make one try and need status
 * 200 plus a success answer. End is looser about the answer and tries again, pausing on the clock
 * between tries.
 */
#include "services/session_service.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/json.h"
#include "core/logger.h"
#include "models/lenient_json.h"
#include "services/api_client.h"
#include "services/auth_service.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

const QString kStartPath = QStringLiteral("/sessions/start");
const QString kUsagePath = QStringLiteral("/sessions/usage");
const QString kEndPath = QStringLiteral("/sessions/end");
constexpr milliseconds kRequestTimeout = 15s;
constexpr int kEndTries = 3;
constexpr milliseconds kEndRetryStep = 500ms; // waited after try n: n times this

// Session calls name their caller in the body, never in an Authorization header.
ApiRequest jsonPost(const QString& path, Json body) {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.headers = HeaderForm::Json;
    request.body = std::move(body);
    // Set on each request, so every try of endSession gets its own full limit.
    request.timeout = kRequestTimeout;
    return request;
}

// A response value as the log shows it: texts bare, absent as null.
QString logValue(const Json& object, const char* key) {
    return jsonText(member(object, key));
}

// {session_id: 41, server_id: 7, ...}
QString payloadText(const Json& body) {
    // Collected first and joined afterwards, so no comma trails and an empty object gives {}. The
    // result is for reading only: texts stand without quotes, so it is not valid JSON.
    QStringList pairs;
    for (const auto& [key, value] : body.items())
        pairs.append(QString::fromStdString(key) + QStringLiteral(": ") + jsonText(value));
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

SessionService::SessionService(ApiClient& api, AuthService& auth, Clock& clock, Logger& logger)
    : m_api(api), m_auth(auth), m_clock(clock), m_logger(logger) {}

QCoro::Task<std::optional<qint64>> SessionService::startSession(qint64 serverId, QString vpnType, int port,
                                                                 std::function<bool()> stillWanted) {
    try {
        // Inside the try, so a device id that cannot be read is logged and gives an absent session
        // id like any other failure.
        const QString deviceId = co_await m_auth.getOrCreateDeviceId();
        // The first test lets an empty function mean "wanted"; calling an empty std::function
        // would throw.
        if (stillWanted && !stillWanted()) {
            m_logger.log(QStringLiteral("SESSION START: not sent; the connection has ended"));
            co_return std::nullopt;
        }
        // Read after the device id wait, so the token and guest id are those held when the body is
        // built. Nothing suspends between here and the finished body, so the reference is not used
        // across a wait.
        const std::optional<AuthUser>& user = m_auth.currentUser();
        Json body = Json::object();
        // Both keys are sent even without a value, as null. The two arms are spelled as Json
        // because the conditional needs one common type.
        body["token"] = m_auth.hasAuthToken() ? Json(toStd(m_auth.authToken())) : Json(nullptr);
        body["guest_id"] = user && user->guestId ? Json(toStd(*user->guestId)) : Json(nullptr);
        body["device_id"] = toStd(deviceId);
        body["server_id"] = serverId;
        body["vpn_type"] = toStd(vpnType);
        body["port"] = port;
        const ApiRequest request = jsonPost(kStartPath, std::move(body));
        const ApiResponse response = co_await m_api.send(request);
        // Decoded before the status is looked at, so a body that fails to decode ends in the
        // handler below whatever the status was.
        const Json object = ApiClient::decodeStrict(response.body);
        if (response.status == 200 && ApiClient::isSuccess(object)) {
            // A success answer may still yield no id: the log then shows session_id=null and the
            // caller gets an absent value, which SessionTracker treats as tracking not started.
            const std::optional<qint64> sessionId = lenient::toOptionalInt(member(object, "session_id"));
            m_logger.log(QStringLiteral("SESSION START: session_id=") +
                         (sessionId ? QString::number(*sessionId) : QStringLiteral("null")) +
                         QStringLiteral(" server=") + QString::number(serverId));
            co_return sessionId;
        }
        m_logger.log(QStringLiteral("SESSION START: failed ") + QString::number(response.status) +
                     QLatin1Char(' ') + logValue(object, "message"));
    } catch (...) {
        m_logger.log(QStringLiteral("SESSION START: error ") + errorText(std::current_exception()));
    }
    // Reached by a refused start and by an exception alike; only the log tells them apart.
    co_return std::nullopt;
}

QCoro::Task<bool> SessionService::sendUsage(UsageReport report) {
    // Answers true without a request, so a caller does not take an idle interval for a rejection
    // and start its retry pauses.
    if (report.deltaBytes <= 0)
        co_return true;
    try {
        Json body = Json::object();
        body["session_id"] = report.sessionId;
        body["server_id"] = report.serverId;
        body["bytes_rx"] = report.bytesRx;
        body["bytes_tx"] = report.bytesTx;
        body["total_bytes"] = report.totalBytes;
        body["delta_bytes"] = report.deltaBytes;
        body["duration_seconds"] = report.durationSeconds;
        // Logged before the body is moved into the request; afterwards there would be no pairs
        // left to show.
        m_logger.log(QStringLiteral("SESSION USAGE: request payload=") + payloadText(body));
        const ApiRequest request = jsonPost(kUsagePath, std::move(body));
        const ApiResponse response = co_await m_api.send(request);
        const Json object = ApiClient::decodeStrict(response.body);
        const QString session = QString::number(report.sessionId);
        if (response.status == 200 && ApiClient::isSuccess(object)) {
            // Puts the figures sent beside those the backend answered with. They are not compared:
            // a differing delta_bytes, or a missing one shown as null, still counts as accepted.
            m_logger.log(QStringLiteral("SESSION USAGE: response ok session_id=") + session +
                         QStringLiteral(" deltaBytes=") + QString::number(report.deltaBytes) +
                         QStringLiteral(" totalBytes=") + QString::number(report.totalBytes) +
                         QStringLiteral(" deltaBytesAccepted=") + logValue(object, "delta_bytes") +
                         QStringLiteral(" deltaMb=") + logValue(object, "delta_mb") +
                         QStringLiteral(" dataUsedBytes=") + logValue(object, "data_used_bytes") +
                         QStringLiteral(" dataUsedMb=") + logValue(object, "data_used_mb"));
            co_return true;
        }
        m_logger.log(QStringLiteral("SESSION USAGE: failed session_id=") + session + QLatin1Char(' ') +
                     QString::number(response.status) + QLatin1Char(' ') + logValue(object, "message"));
    } catch (...) {
        m_logger.log(QStringLiteral("SESSION USAGE: error ") + errorText(std::current_exception()));
    }
    // On false, SessionTracker leaves its last reported total as it was and sets a pause before
    // the next report, so no retry is made here.
    co_return false;
}

QCoro::Task<bool> SessionService::endSession(qint64 sessionId, QString reason) {
    // If every try runs to its 15 s limit, the caller waits 3 x 15 s plus pauses of 0.5 s and 1 s,
    // about 46.5 s in all. That is why callers check afterwards whether another session has
    // opened.
    for (int attempt = 1; attempt <= kEndTries; ++attempt) {
        const QString attemptText = QString::number(attempt);
        try {
            // Built anew for each try, because the previous one was moved into its request.
            Json body = Json::object();
            body["session_id"] = sessionId;
            body["disconnect_reason"] = toStd(reason);
            const ApiRequest request = jsonPost(kEndPath, std::move(body));
            const ApiResponse response = co_await m_api.send(request);
            // Any status below 400 ends the loop, a 204 as well as a 200. The body is not decoded
            // here, so an empty or non-JSON answer cannot turn a taken end into a failed try.
            if (response.status < 400) {
                m_logger.log(QStringLiteral("SESSION END: session_id=") + QString::number(sessionId) +
                             QStringLiteral(" reason=") + reason + QStringLiteral(" attempt=") + attemptText);
                co_return true;
            }
            // Decoded only for the logged message. Should that throw, the handler logs the try as
            // an error instead, and the loop goes on just the same.
            const Json object = ApiClient::decodeStrict(response.body);
            m_logger.log(QStringLiteral("SESSION END: failed attempt=") + attemptText + QLatin1Char(' ') +
                         QString::number(response.status) + QLatin1Char(' ') + logValue(object, "message"));
        } catch (...) {
            m_logger.log(QStringLiteral("SESSION END: error attempt=") + attemptText + QLatin1Char(' ') +
                         errorText(std::current_exception()));
        }
        // Waits 500 ms after try 1 and 1000 ms after try 2, and not after try 3, where nothing
        // follows. It stands outside the handler because C++ allows no co_await there, and so
        // serves refused and throwing tries alike.
        if (attempt < kEndTries)
            co_await m_clock.sleep(kEndRetryStep * attempt);
    }
    co_return false;
}

} // namespace morvane
