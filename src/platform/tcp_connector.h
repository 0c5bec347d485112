#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace morvane {

// One TCP connection attempt. It ends exactly once: finished(true) when the connection was
// established (it is closed again at once, nothing sent), finished(false) on any failure or on
// abort(). The end may already have come when connectTo returns; result() tells.
class TcpConnectAttempt : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<bool> result() const { return m_result; }
    // Gives up: a connection in progress is dropped and the attempt ends as failed.
    virtual void abort() = 0;

signals:
    void finished(bool connected);

protected:
    void finish(bool connected);

private:
    std::optional<bool> m_result;
};

// Opens TCP connections. Time-outs are the caller's, which aborts an attempt that takes too long.
class TcpConnector {
public:
    virtual ~TcpConnector() = default;
    virtual std::unique_ptr<TcpConnectAttempt> connectTo(const QString& host, quint16 port) = 0;
};

// Connects with QTcpSocket, directly (never through a proxy: the time to the server itself is wanted).
class QtTcpConnector final : public TcpConnector {
public:
    std::unique_ptr<TcpConnectAttempt> connectTo(const QString& host, quint16 port) override;
};

} // namespace morvane
