#pragma once

#include "core/json.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QUrlQuery>

namespace morvane {

// One request as the server read it.
struct HttpRequest {
    QByteArray method; // "GET", "POST", "PATCH", ...
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const; // case-insensitive name; empty when absent
    Json json() const;                               // the body parsed as JSON
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers (Location, ...)

    static HttpAnswer json(const Json& body, int status = 200);
};

// An HTTP server that only ever binds a loopback address, so nothing it serves (tokens, demo
// credentials) is reachable from another machine. Subclasses answer each request.
class LoopbackHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);

    // Binds the address and port (0 = a free port) and returns the port. Fails with an Error when
    // the address is not a loopback address or the port cannot be bound.
    quint16 listenOnLoopback(quint16 port = 0,
                             const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    quint16 port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:<port>

protected:
    // Answer now with reply(), or keep the responder to answer later (or never).
    virtual void answer(const HttpRequest& request, QHttpServerResponder&& responder) = 0;
    static void reply(QHttpServerResponder&& responder, const HttpAnswer& answer);

private:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) final;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) final;

    QHostAddress m_address;
    quint16 m_port = 0;
};

} // namespace morvane
