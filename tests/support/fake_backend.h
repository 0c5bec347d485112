#pragma once

#include "core/json.h"
#include "loopback_http_server.h"

#include <deque>
#include <functional>
#include <list>
#include <map>

namespace morvane::test {

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Real milliseconds before the answer: only for a client in another process, whose progress a
    // test cannot watch. In-process clients hold answers with heldUntilReleased instead.
    int delayMs = 0;
    bool noAnswer = false;                        // never answer (the client's time-out must end the call)
    bool held = false;                            // answered when the test calls releaseHeld()
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers (Location, ...)

    static FakeResponse json(const Json& body, int status = 200);
    static FakeResponse text(const QByteArray& body, int status, QByteArray contentType = "text/html");
    static FakeResponse silent();
    // This answer, given only when the test calls FakeBackend::releaseHeld().
    static FakeResponse heldUntilReleased(FakeResponse answer);
};

// A request as the backend received it (method, path, query, headers, body).
using RecordedRequest = HttpRequest;

// An in-process backend on 127.0.0.1 (free port) that a test scripts per method and path and
// that records every request. Unscripted paths answer 404 with {"success": false}.
class FakeBackend : public LoopbackHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeBackend(QObject* parent = nullptr);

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
    // Gives every held answer (FakeResponse::heldUntilReleased) waiting now, in order.
    void releaseHeld();
    int heldCount() const { return int(m_heldUntilReleased.size()); }

signals:
    void requestReceived(const RecordedRequest& request);

protected:
    void answer(const HttpRequest& request, QHttpServerResponder&& responder) override;

private:
    static void respond(QHttpServerResponder&& responder, const FakeResponse& response);

    QList<RecordedRequest> m_requests;
    std::map<QString, Handler> m_standing;
    std::map<QString, std::deque<FakeResponse>> m_queued;
    std::list<QHttpServerResponder> m_held; // answers still to come (delayed or never)
    std::list<std::pair<QHttpServerResponder, FakeResponse>> m_heldUntilReleased;
};

} // namespace morvane::test
