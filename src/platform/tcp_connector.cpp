/*
 * Makes one direct TCP connection try per object and reports its outcome once. The socket's
 * connected and error signals and abort() all lead to end(), which drops the socket and passes the
 * outcome to finish(), where only the first one counts.
 */
#include "platform/tcp_connector.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace morvane {

void TcpConnectAttempt::finish(bool connected) {
    if (m_result)
        return;
    // Stored before the signal goes out, so a slot that calls result() or abort() already finds
    // the attempt ended.
    m_result = connected;
    emit finished(connected);
}

namespace {

class SocketAttempt final : public TcpConnectAttempt {
public:
    SocketAttempt(const QString& host, quint16 port) {
        m_socket.setProxy(QNetworkProxy::NoProxy);
        connect(&m_socket, &QTcpSocket::connected, this, [this] { end(true); });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { end(false); });
        // Comes after the connects, so that a failure signalled during this very call is not
        // missed.
        m_socket.connectToHost(host, port);
    }
    ~SocketAttempt() override {
        // The socket goes after this object's own members; its last signals must not reach us.
        QObject::disconnect(&m_socket, nullptr, this, nullptr);
        m_socket.abort();
    }
    void abort() override { end(false); }

private:
    void end(bool connected) {
        m_socket.abort();
        finish(connected);
    }

    QTcpSocket m_socket;
};

} // namespace

std::unique_ptr<TcpConnectAttempt> QtTcpConnector::connectTo(const QString& host, quint16 port) {
    return std::make_unique<SocketAttempt>(host, port);
}

} // namespace morvane
