/*
 * Adapts Qt's HTTP server to plain request and answer values, on loopback addresses only.
 * listenOnLoopback must succeed before port() and baseUrl() mean anything. Qt then passes each
 * request to handleRequest, which copies it into an HttpRequest and gives it to the subclass's
 * answer() with a responder. The subclass sends its HttpAnswer through reply().
 */
#include "loopback_http_server.h"

#include "core/error.h"

#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

namespace morvane {

namespace {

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
        // Methods not listed share one name, so a handler cannot tell them apart.
        return "OTHER";
    }
}

} // namespace

// Tells a missing header from one sent with an empty value, which header() cannot.
bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// When a header is repeated, the first one wins.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Parses the body again on every call, so keep the result when reading several fields.
Json HttpRequest::json() const {
    return Json::parse(body.toStdString());
}

HttpAnswer HttpAnswer::json(const Json& body, int status) {
    HttpAnswer a;
    a.status = status;
    a.body = QByteArray::fromStdString(body.dump());
    return a;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

quint16 LoopbackHttpServer::listenOnLoopback(quint16 port, const QHostAddress& address) {
    if (!address.isLoopback())
        throw Error(QStringLiteral("refusing to listen on %1: only a loopback address is allowed")
                        .arg(address.toString()));
    // QAbstractHttpServer::listen hides the bind error, so bind a server of our own and hand it over.
    auto* server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        // The reason is copied out first because the next line destroys the server that holds it.
        const QString reason = server->errorString();
        delete server;
        throw Error(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(address.toString(), QString::number(port), reason));
    }
    // Qt expects a server that is already listening here, and takes ownership of it. A further
    // call adds another listener, and m_address and m_port then describe the newest.
    bind(server);
    m_address = address;
    // Read back from the socket, since a requested port of 0 is replaced by the one the system
    // picked.
    m_port = server->serverPort();
    return m_port;
}

QString LoopbackHttpServer::baseUrl() const {
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                             : m_address.toString();
    return QStringLiteral("http://%1:%2").arg(host, QString::number(m_port));
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    HttpRequest read;
    read.method = methodName(request.method());
    read.path = request.url().path();
    read.query = request.query();
    read.headers = request.headers();
    read.body = request.body();
    // The request lives only until this call returns, so a subclass that answers later must copy
    // what it needs from it and move the responder away.
    answer(read, makeResponder(request, socket));
    return true;
}

// Not reached, as handleRequest returns true for every request, but Qt requires the override.
void LoopbackHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

void LoopbackHttpServer::reply(QHttpServerResponder&& responder, const HttpAnswer& answer) {
    // Small writes must leave at once, not wait for delayed acknowledgements.
    if (QTcpSocket* socket = responder.socket())
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The order is fixed by HTTP: status line, headers, then body.
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    if (!answer.contentType.isEmpty())
        responder.writeHeader("Content-Type", answer.contentType);
    for (const auto& [name, value] : answer.headers)
        responder.writeHeader(name, value);
    // Written here from the body's byte count, so answer.headers must not carry its own
    // Content-Length.
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
}

} // namespace morvane
