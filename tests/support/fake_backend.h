#pragma once

#include "core/json.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <list>
#include <map>

namespace morvane::test {

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;                              // real milliseconds before the answer
    bool noAnswer = false;                        // never answer (the client's time-out must end the call)
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers (Location, ...)

    static FakeResponse json(const Json& body, int status = 200);
    static FakeResponse text(const QByteArray& body, int status, QByteArray contentType = "text/html");
    static FakeResponse silent();
};

struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
    Json json() const; // the body parsed as JSON
};

// An in-process backend on 127.0.0.1 (free port) that a test scripts per method and path and
// that records every request. Unscripted paths answer 404 with {"success": false}.
class FakeBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeBackend(QObject* parent = nullptr);

    QString baseUrl() const;
    quint16 port() const { return m_port; }

    // The answer for every request to method + path (replaces an earlier one).
    void on(const QByteArray& method, const QString& path, FakeResponse response);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // Answers used once each, in order, before the standing answer.
    void enqueue(const QByteArray& method, const QString& path, FakeResponse response);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const {
        return int(requestsTo(method, path).size());
    }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const RecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void respond(QHttpServerResponder&& responder, const FakeResponse& response);

    quint16 m_port = 0;
    QList<RecordedRequest> m_requests;
    std::map<QString, Handler> m_standing;
    std::map<QString, std::deque<FakeResponse>> m_queued;
    std::list<QHttpServerResponder> m_held; // answers still to come (delayed or never)
};

} // namespace morvane::test
