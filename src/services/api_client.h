#pragma once

#include "core/clock.h"
#include "core/json.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace morvane {

// The header forms of the backend API.
enum class HeaderForm {
    None,       // no headers at all
    Json,       // Content-Type: application/json
    JsonBearer, // Content-Type plus Authorization when the token is non-empty
    BearerOnly, // Authorization alone, left out when the token is empty
};

struct ApiRequest {
    QByteArray method = "GET";
    QString path;     // appended unchanged to the base URL
    QUrlQuery query;  // optional query
    QUrl absoluteUrl; // when set, used instead of base URL + path (probes)
    HeaderForm headers = HeaderForm::None;
    QString bearerToken; // used by the bearer forms
    std::optional<Json> body;
    milliseconds timeout = 15s;
    bool followRedirects = true;
    // The largest body taken; a longer one is abandoned while it downloads.
    qint64 maxBodyBytes = ApiRequest::kMaxBodyBytes;

    // Every answer of the API is a few KiB; 20,000 notifications are about 4 MiB.
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;
    // The catalogue: 5,000 servers with three endpoints each are about 8 MiB; four times that
    // leaves room for endpoints that carry a sing-box document of their own.
    static constexpr qint64 kMaxCatalogueBytes = 32 * 1024 * 1024;
};

struct ApiResponse {
    int status = 0;
    QString body; // decoded with the Content-Type charset, UTF-8 when none is named
};

// The one HTTP client every backend client uses. Transport errors and time-outs fail with the
// HTTP client's own wording; HTTP error statuses are answers, not failures.
class ApiClient {
public:
    ApiClient(QString baseUrl, Clock& clock);

    QString baseUrl() const { return m_baseUrl; }
    QUrl url(const QString& path, const QUrlQuery& query = {}) const;

    QCoro::Task<ApiResponse> send(ApiRequest request);
    // Requests sent and not yet answered or abandoned.
    int requestsInFlight() const { return m_inFlight; }
    // Told of every request as it is handed to the network, which may hold it a while (a host
    // takes six connections at a time) before it leaves: what the client asked for, and when.
    void setSendObserver(std::function<void(const ApiRequest&)> observer) { m_sendObserver = std::move(observer); }

    // Strict: a JSON object, or a failure with the reader's or the type check's error.
    static Json decodeStrict(const QString& body);
    // Object-or-empty: invalid JSON fails, any non-object becomes an empty object.
    static Json decodeObjectOrEmpty(const QString& body);
    // Never fails: anything but a JSON object becomes an empty object.
    static Json decodeApiObject(const QString& body) noexcept;

    // "success" is the JSON literal true (not "true", not 1).
    static bool isSuccess(const Json& object);
    // The text form of "message" when present and not null.
    static std::optional<QString> message(const Json& object);
    // The "message" of a failed answer, or the operation's default text when it is absent or blank.
    static QString failureText(const Json& object, const QString& defaultText);

private:
    QString m_baseUrl;
    Clock& m_clock;
    QNetworkAccessManager m_network;
    int m_inFlight = 0;
    std::function<void(const ApiRequest&)> m_sendObserver;
};

} // namespace morvane
