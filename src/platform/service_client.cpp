/*
 * Sends requests over one local socket and matches the answers, in whatever order they come, to
 * the calls waiting for them. call() first brings the connection up, then puts an empty slot under
 * its id in m_replies and waits on m_wakeup; readReplies() cuts the bytes into lines and fills the
 * slot or runs the event handler. Data, socket changes and time-outs share that one wakeup, so a
 * waiter tests its own condition again after each wake.
 */
#include "platform/service_client.h"

#include "core/error.h"
#include "platform/service_protocol.h"

#include <QLocalSocket>

namespace morvane {

namespace P = ServiceProtocol;

ServiceClient::ServiceClient(QString name, Clock& clock, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_clock(clock), m_socket(new QLocalSocket(this)) {
    connect(m_socket, &QLocalSocket::readyRead, this, &ServiceClient::readReplies);
    // A failed attempt returns to unconnected without having been connected, so m_wasConnected
    // keeps it from being reported as a lost connection.
    connect(m_socket, &QLocalSocket::stateChanged, this, [this](QLocalSocket::LocalSocketState state) {
        m_wakeup.wake();
        if (state == QLocalSocket::ConnectedState)
            m_wasConnected = true;
        else if (state == QLocalSocket::UnconnectedState && m_wasConnected)
            lost();
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] { m_wakeup.wake(); });
}

ServiceClient::~ServiceClient() {
    // The handlers use m_wakeup and m_buffer, so the signals are cut before those members are
    // destroyed.
    m_socket->disconnect(this);
}

QString ServiceClient::notRunningMessage() const {
#ifdef Q_OS_WIN
    return QStringLiteral("The Morvane VPN service is not installed or not running. Start it with "
                          "\"sc start MorvaneVPN\" as an administrator, or install Morvane VPN again.");
#else
    return QStringLiteral("The Morvane VPN service is not installed or not running. Start it with "
                          "\"sudo systemctl start morvane-vpn-service\", or install Morvane VPN again.");
#endif
}

QCoro::Task<bool> ServiceClient::ensureConnected() {
    QPointer<ServiceClient> self(this);
    // When another call is already connecting, this one joins that attempt. The buffer is emptied
    // so that half a line from an old connection can't run into the first new reply.
    if (m_socket->state() == QLocalSocket::UnconnectedState) {
        m_buffer.clear();
        m_socket->connectToServer(m_name);
    }
    bool timedOut = false;
    const auto timer = m_clock.singleShot(kConnectWait, [&timedOut, this] {
        timedOut = true;
        m_wakeup.wake();
    });
    while (m_socket->state() == QLocalSocket::ConnectingState && !timedOut) {
        co_await m_wakeup.next();
        // The client may be deleted during the wait; no member may be touched before this test.
        if (!self)
            co_return false;
    }
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        m_socket->abort();
        co_return false;
    }
    co_return true;
}

QCoro::Task<Json> ServiceClient::call(Json request, milliseconds wait) {
    QPointer<ServiceClient> self(this);
    const bool connected = co_await ensureConnected();
    if (!self)
        co_return Json();
    if (!connected)
        throw Error(notRunningMessage());
    const qint64 id = m_nextId++;
    request["version"] = P::kVersion;
    request["id"] = id;
    // The slot must exist before the answer is read: readReplies() drops an id it doesn't find,
    // which also disposes of answers that come after a time-out.
    m_replies[id] = std::nullopt;
    m_socket->write(P::encode(request));

    bool timedOut = false;
    const auto timer = m_clock.singleShot(wait, [&timedOut, this] {
        timedOut = true;
        m_wakeup.wake();
    });
    while (!m_replies[id] && !timedOut && m_socket->state() == QLocalSocket::ConnectedState) {
        co_await m_wakeup.next();
        if (!self)
            co_return Json();
    }
    std::optional<Json> reply = std::move(m_replies[id]);
    m_replies.erase(id);
    // An answer that has arrived counts even if the time ran out or the connection ended in the
    // meantime.
    if (!reply) {
        if (timedOut)
            throw Error(QStringLiteral("The Morvane VPN service did not answer in time."));
        throw Error(notRunningMessage());
    }
    if (member(*reply, "ok") != true) {
        const Json& error = member(*reply, "error");
        throw Error(error.is_string() && !error.get<std::string>().empty()
                        ? jsonText(error)
                        : QStringLiteral("The Morvane VPN service refused the request."));
    }
    co_return std::move(*reply);
}

void ServiceClient::readReplies() {
    m_buffer += m_socket->readAll();
    qsizetype newline = 0;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        Json message;
        try {
            message = P::parseMessage(line);
        } catch (const Error&) {
            continue; // not ours to act on
        }
        const Json& id = member(message, "id");
        if (id.is_number_integer()) {
            const auto pending = m_replies.find(id.get<qint64>());
            if (pending != m_replies.end())
                pending->second = std::move(message);
        } else if (member(message, "event").is_string() && m_eventHandler) {
            m_eventHandler(message);
        }
    }
    // What remains here is one unfinished line. Past the limit the connection is aborted, and
    // calls still without an answer fail.
    if (m_buffer.size() > P::kMaxMessageBytes) {
        m_buffer.clear();
        m_socket->abort();
    }
    m_wakeup.wake();
}

void ServiceClient::lost() {
    m_wasConnected = false;
    m_buffer.clear();
    emit connectionLost();
}

} // namespace morvane
