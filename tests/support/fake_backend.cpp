/*
 * Answers loopback HTTP requests from scripts keyed by method and path. A request is recorded,
 * then matched against the one-off queue, the standing handler and finally a 404. The flags of the
 * chosen response decide whether it goes out now, after a timer, on releaseHeld() or not at all,
 * and responders that must wait are parked in one of two lists.
 */
#include "support/fake_backend.h"

#include <QTimer>

namespace morvane::test {

namespace {

// Only the method is normalised: "get" with "/a" gives "GET /a", while the path must match
// exactly, case included.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

} // namespace

FakeResponse FakeResponse::json(const Json& body, int status) {
    FakeResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

FakeResponse FakeResponse::text(const QByteArray& body, int status, QByteArray contentType) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.contentType = std::move(contentType);
    return r;
}

FakeResponse FakeResponse::silent() {
    FakeResponse r;
    r.noAnswer = true;
    return r;
}

FakeResponse FakeResponse::heldUntilReleased(FakeResponse answer) {
    answer.held = true;
    return answer;
}

FakeBackend::FakeBackend(QObject* parent) : LoopbackHttpServer(parent) {
    listenOnLoopback();
}

void FakeBackend::on(const QByteArray& method, const QString& path, FakeResponse response) {
    m_standing[routeKey(method, path)] = [response](const RecordedRequest&) { return response; };
}

void FakeBackend::on(const QByteArray& method, const QString& path, Handler handler) {
    m_standing[routeKey(method, path)] = std::move(handler);
}

void FakeBackend::enqueue(const QByteArray& method, const QString& path, FakeResponse response) {
    m_queued[routeKey(method, path)].push_back(std::move(response));
}

QList<RecordedRequest> FakeBackend::requestsTo(const QByteArray& method, const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : m_requests)
        if (r.method == method.toUpper() && r.path == path)
            out.append(r);
    return out;
}

void FakeBackend::answer(const HttpRequest& recorded, QHttpServerResponder&& responder) {
    m_requests.append(recorded);

    const QString key = routeKey(recorded.method, recorded.path);
    FakeResponse response;
    // A used-up queue stays in the map, so the empty check is what lets the standing answer take
    // over.
    if (auto queued = m_queued.find(key); queued != m_queued.end() && !queued->second.empty()) {
        response = queued->second.front();
        queued->second.pop_front();
    } else if (auto standing = m_standing.find(key); standing != m_standing.end()) {
        response = standing->second(recorded);
    } else {
        response =
            FakeResponse::json({{"success", false}, {"message", "not scripted: " + key.toStdString()}}, 404);
    }
    emit requestReceived(recorded);

    // Tested first, so holding wins over noAnswer and delayMs: a held answer with a delay goes out
    // at once on release.
    if (response.held) {
        m_heldUntilReleased.emplace_back(std::move(responder), response);
        return;
    }
    if (response.noAnswer) {
        m_held.push_back(std::move(responder));
        return;
    }
    if (response.delayMs > 0) {
        m_held.push_back(std::move(responder));
        // List iterators survive insertions and the removal of other elements, so each timer finds
        // its own responder whatever order the delays end in.
        auto it = std::prev(m_held.end());
        QTimer::singleShot(response.delayMs, this, [this, it, response] {
            respond(std::move(*it), response);
            m_held.erase(it);
        });
        return;
    }
    respond(std::move(responder), response);
}

void FakeBackend::releaseHeld() {
    std::list<std::pair<QHttpServerResponder, FakeResponse>> waiting;
    // Emptying the member first means that an answer held while these go out waits for the next
    // release and cannot disturb the loop.
    waiting.swap(m_heldUntilReleased);
    for (auto& [responder, response] : waiting)
        respond(std::move(responder), response);
}

void FakeBackend::respond(QHttpServerResponder&& responder, const FakeResponse& response) {
    reply(std::move(responder),
          HttpAnswer{response.status, response.body, response.contentType, response.headers});
}

} // namespace morvane::test
