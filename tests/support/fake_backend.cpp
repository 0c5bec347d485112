#include "support/fake_backend.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QTimer>

namespace morvane::test {

namespace {

QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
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

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Json RecordedRequest::json() const {
    return Json::parse(body.toStdString());
}

FakeBackend::FakeBackend(QObject* parent) : QAbstractHttpServer(parent) {
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString FakeBackend::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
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

bool FakeBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.append(recorded);

    const QString key = routeKey(recorded.method, recorded.path);
    FakeResponse response;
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

    QHttpServerResponder responder = makeResponder(request, socket);
    if (response.noAnswer) {
        m_held.push_back(std::move(responder));
        return true;
    }
    if (response.delayMs > 0) {
        m_held.push_back(std::move(responder));
        auto it = std::prev(m_held.end());
        QTimer::singleShot(response.delayMs, this, [this, it, response] {
            respond(std::move(*it), response);
            m_held.erase(it);
        });
        return true;
    }
    respond(std::move(responder), response);
    return true;
}

void FakeBackend::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

void FakeBackend::respond(QHttpServerResponder&& responder, const FakeResponse& response) {
    // Small writes must leave at once, not wait for delayed acknowledgements.
    if (QTcpSocket* socket = responder.socket())
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto& [name, value] : response.headers)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

} // namespace morvane::test
