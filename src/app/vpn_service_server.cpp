/*
 * Serves local clients over a socket: one JSON request per line, checked against who the peer is,
 * then passed to the tunnel engine or the firewall. A connection enters at accept, its bytes go
 * through readFrom to serve, which counts the request, has answer carry it out and sends the
 * reply. Two shared states decide who may do what: the one session that holds the tunnel, and the
 * recorded block with its user. Firewall changes queue for numbered turns, so they never
 * interleave. Coroutines check after a wait that the server, and where needed the session, still
 * exists.
 */
#include "app/vpn_service_server.h"

#include "core/error.h"
#include "core/logger.h"
#include "platform/firewall_block.h"
#include "services/singbox_config_builder.h"
#include "services/singbox_document_guard.h"
#include "services/vpn_engine.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#endif
#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on
#include <vector>
#endif

namespace morvane {

namespace P = ServiceProtocol;

// One client connection. It is a child of the server and the parent of its socket, and it is
// deleted only when the connection has ended and no request of it is still being answered.
class VpnServiceServer::Session : public QObject {
public:
    Session(QLocalSocket* socket, ServicePeer peer, QObject* parent)
        : QObject(parent), socket(socket), peer(peer) {}

    QPointer<QLocalSocket> socket;
    ServicePeer peer;
    // Bytes received but not yet ended by a newline; they wait here for the rest of their line.
    QByteArray buffer;
    // Requests whose serve has not finished. While this is above zero a closed session stays in
    // memory, and the last serve to finish deletes it.
    int inFlight = 0;
    // Set once, by sessionGone. From then on nothing more is read from the connection, and
    // finished requests get no reply.
    bool gone = false;
};

VpnServiceServer::VpnServiceServer(Logger& logger, Clock& clock, VpnEngine& engine, FirewallBlock& firewall,
                                   QString stateFolder, QObject* parent)
    : QObject(parent), m_logger(logger), m_clock(clock), m_engine(engine), m_firewall(firewall),
      m_stateFolder(std::move(stateFolder)) {
    // The block wanted when the service last ran, and whose it is. Read as strictly as a request:
    // a file that does not hold both is not acted on.
    QFile file(blockFile());
    // This only remembers the block; restoreBlock is what puts it into the firewall. Without a
    // readable file, user and rules both stay unset, which means no block is wanted.
    if (file.open(QIODevice::ReadOnly)) {
        try {
            const Json wanted = P::parseMessage(file.readAll().trimmed());
            const Json& user = member(wanted, "user");
            const BlockRules rules = P::blockRulesFromJson(member(wanted, "rules"));
            // User and rules are set together or not at all, so a block never exists here without
            // an owner.
            if (user.is_string() && !jsonText(user).isEmpty()) {
                m_blockUser = jsonText(user);
                m_blockRules = rules;
            }
        } catch (const Error& e) {
            m_logger.log(QStringLiteral("SERVICE: the recorded block is not used: ") + e.message());
        }
    }
    // The handler leaves m_holder as it is: after an unexpected end the client still holds the
    // tunnel until it releases it, disconnects, fails a new connect or goes away.
    m_engine.setUnexpectedExitHandler([this](int exitCode) {
        m_logger.log(QStringLiteral("SERVICE: sing-box ended by itself code=") + QString::number(exitCode));
        if (!m_holder)
            return;
        Json event = Json::object();
        event["version"] = P::kVersion;
        event["event"] = P::kExited;
        event["code"] = exitCode;
        send(m_holder, event);
    });
}

VpnServiceServer::~VpnServiceServer() {
    // The handler captures this object and the engine is only referenced, so it may outlive the
    // server; an exit reported later must not reach a destroyed object.
    m_engine.setUnexpectedExitHandler({});
}

QString VpnServiceServer::blockFile() const {
    return m_stateFolder + QStringLiteral("/block.json");
}

// A ticket queue: each caller takes the next number and waits until that number is served. With 3
// being served and 5 next to give out, a caller gets 5 and goes on after turns 3 and 4 have ended.
// Whoever gets a turn must end it exactly once, or all later callers wait for ever.
QCoro::Task<> VpnServiceServer::takeFirewallTurn() {
    QPointer<VpnServiceServer> self(this);
    const quint64 mine = m_nextFirewallTurn++;
    // The number is compared again after each wake-up, because the turn that ended may have been
    // followed by someone else's. When the server is gone the loop ends too, so callers must check
    // that before they touch a member.
    while (self && m_firewallTurn != mine)
        co_await m_firewallTurnEnded.next();
}

void VpnServiceServer::endFirewallTurn() {
    // The number moves on before the wake-up, so a waiter that resumes at once already sees its
    // turn.
    ++m_firewallTurn;
    m_firewallTurnEnded.wake();
}

QCoro::Task<> VpnServiceServer::restoreBlock() {
    QPointer<VpnServiceServer> self(this);
    if (!m_blockRules)
        co_return;
    co_await takeFirewallTurn();
    if (!self)
        co_return;
    // Lifted while it waited for its turn: nothing to put back.
    const std::optional<BlockRules> rules = m_blockRules;
    const std::optional<QString> user = m_blockUser;
    try {
        // Asked inside the turn, so no other change can come between the question and apply. A
        // block that is already in the firewall is left untouched.
        if (rules && user && !co_await m_firewall.isInPlace() && self) {
            co_await m_firewall.apply(*rules);
            if (self)
                m_logger.log(QStringLiteral("SERVICE: the block is put back for user=") + *user);
        }
    } catch (...) {
        // A failure is only logged. The recorded rules stay, so the block still belongs to its
        // user and is applied again when a tunnel starts.
        if (self)
            m_logger.log(QStringLiteral("SERVICE: cannot put the block back: ") +
                         errorText(std::current_exception()));
    }
    if (self)
        endFirewallTurn();
}

// Applies the rules, or removes the block when there are none. The callback runs only after the
// firewall call succeeded and still inside the turn, so the record follows the same order as the
// firewall changes.
QCoro::Task<> VpnServiceServer::changeFirewall(std::optional<BlockRules> rules, std::function<void()> changed) {
    QPointer<VpnServiceServer> self(this);
    co_await takeFirewallTurn();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        if (rules)
            co_await m_firewall.apply(*rules);
        else
            co_await m_firewall.remove();
    } catch (...) {
        // The error is kept rather than thrown on at once, because the turn has to end first;
        // otherwise one failed change would stop every later one.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        changed();
    endFirewallTurn();
    if (failure)
        std::rethrow_exception(failure);
}

// Waits for the tunnel's adapter, then applies the recorded rules again. The wait comes before the
// turn is taken, so a client that changes or lifts the block meanwhile is not held up by it.
QCoro::Task<> VpnServiceServer::blockAroundStartedTunnel() {
    QPointer<VpnServiceServer> self(this);
    // sing-box makes its adapter as it starts, which may take a moment longer than its start wait.
    for (milliseconds waited{0}; m_blockRules && !m_firewall.tunnelAdapterPresent(*m_blockRules) &&
                                 waited < kTunnelAdapterWait;
         waited += kTunnelAdapterPoll) {
        // The block may be lifted during this sleep, which is why the loop tests m_blockRules
        // again before it looks into the rules.
        co_await m_clock.sleep(kTunnelAdapterPoll);
        if (!self)
            co_return;
    }
    if (!m_blockRules)
        co_return;
    if (!m_firewall.tunnelAdapterPresent(*m_blockRules))
        m_logger.log(QStringLiteral("SERVICE: the tunnel's adapter ") + m_blockRules->tunnelInterface +
                     QStringLiteral(" is not there: the block lets nothing through the tunnel"));
    co_await takeFirewallTurn();
    if (!self)
        co_return;
    // The rules as they are now: changed or lifted while this waited, the newer ones hold.
    if (const std::optional<BlockRules> rules = m_blockRules) {
        try {
            co_await m_firewall.apply(*rules);
            if (self)
                m_logger.log(QStringLiteral("SERVICE: block applied again around the started tunnel"));
        } catch (...) {
            // The tunnel already runs, so this failure does not make the client's connect fail; it
            // is only logged.
            if (self)
                m_logger.log(QStringLiteral("SERVICE: cannot apply the block around the started tunnel: ") +
                             errorText(std::current_exception()));
        }
        if (!self)
            co_return;
    }
    endFirewallTurn();
}

void VpnServiceServer::listen(const QString& name) {
    {
        // Never take the name from a service that still answers on it.
        QLocalSocket probe;
        // This has to come before removeServer: on Unix that call deletes the socket file, and a
        // service still running behind it could no longer be reached.
        probe.connectToServer(name);
        if (probe.waitForConnected(200))
            throw Error(QStringLiteral("another service already answers on ") + name);
    }
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Every local user's client may connect; what each may do is decided per request.
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server->listen(name))
        throw Error(QStringLiteral("cannot listen on ") + name + QStringLiteral(": ") +
                    m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, &VpnServiceServer::accept);
    m_logger.log(QStringLiteral("SERVICE: listening on ") + m_server->fullServerName());
}

// Finds out from the operating system, not from anything the client sends, who is at the other
// end. When the lookup fails the user stays empty, and accept turns such a connection away.
ServicePeer VpnServiceServer::peerOf(QLocalSocket& socket) {
    ServicePeer peer;
#ifdef Q_OS_LINUX
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        length == sizeof(credentials)) {
        peer.user = QString::number(credentials.uid);
        peer.pid = credentials.pid;
        peer.administrator = credentials.uid == 0;
    }
#elif defined(Q_OS_WIN)
    // The pipe's client process, and the user of its token (it runs while it is connected).
    ULONG pid = 0;
    if (!::GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &pid))
        return peer;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return peer;
    HANDLE token = nullptr;
    const bool opened = ::OpenProcessToken(process, TOKEN_QUERY, &token);
    ::CloseHandle(process);
    if (!opened)
        return peer;
    // The first call has no buffer and only yields the size needed; the second one fills the
    // buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    LPWSTR text = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        peer.user = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    // Membership of the administrators group is not enough: the client's process itself must run
    // elevated.
    TOKEN_ELEVATION elevation{};
    DWORD length = sizeof(elevation);
    const bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &length) &&
        elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    peer.pid = pid;
    peer.administrator = elevated || peer.user == QLatin1String("S-1-5-18"); // an administrator, or SYSTEM
#else
    // On other platforms the user stays empty, so accept refuses every connection.
    Q_UNUSED(socket)
#endif
    return peer;
}

void VpnServiceServer::accept() {
    // One newConnection signal may stand for several waiting connections, so all of them are
    // taken.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        const ServicePeer peer = peerOf(*socket);
        if (peer.user.isEmpty()) {
            m_logger.log(QStringLiteral("SERVICE: refused a connection whose user is unknown"));
            socket->disconnectFromServer();
            socket->deleteLater();
            continue;
        }
        int connections = 0;
        // Session has no meta-object of its own, so findChildren<Session*> would take every child
        // (the local server among them) for one: the sessions are told apart by their C++ type.
        for (const QObject* child : children())
            if (const auto* other = dynamic_cast<const Session*>(child))
                connections += !other->gone && other->peer.user == peer.user ? 1 : 0;
        // The new connection has no Session yet and is not in the count, so a user can have
        // exactly kMaxConnectionsPerUser open and the next one is refused.
        if (connections >= kMaxConnectionsPerUser) {
            m_logger.log(QStringLiteral("SERVICE: refused a connection of user=") + peer.user +
                         QStringLiteral(": too many at once"));
            socket->write(P::encode(P::errorReply(std::nullopt, QStringLiteral("too many connections"))));
            socket->disconnectFromServer();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto* session = new Session(socket, peer, this);
        socket->setParent(session);
        m_logger.log(QStringLiteral("SERVICE: client connected user=") + peer.user + QStringLiteral(" pid=") +
                     QString::number(peer.pid));
        connect(socket, &QLocalSocket::readyRead, session, [this, session] { readFrom(session); });
        connect(socket, &QLocalSocket::disconnected, session, [this, session] { sessionGone(session); });
        // Data that arrived before readyRead was connected may bring no further signal, so it is
        // read now.
        readFrom(session);
    }
}

void VpnServiceServer::readFrom(Session* session) {
    if (!session->socket || session->gone)
        return;
    session->buffer += session->socket->readAll();
    // A read can hold several lines or part of one. From "a\nb\nc", the lines "a" and "b" are
    // served and "c" stays in the buffer.
    qsizetype newline = 0;
    while ((newline = session->buffer.indexOf('\n')) >= 0) {
        const QByteArray line = session->buffer.left(newline);
        session->buffer.remove(0, newline + 1);
        if (line.trimmed().isEmpty())
            continue;
        // Stays -1 when parsing fails before an id is found; the error reply then carries no id.
        qint64 id = -1;
        try {
            P::Request request = P::parseRequest(line, &id);
            // Not awaited: serve runs until its first wait and the loop goes on. Requests of one
            // connection can therefore overlap and be answered out of order, and the id tells the
            // client which reply is which.
            serve(session, std::move(request));
        } catch (const Error& e) {
            m_logger.log(QStringLiteral("SERVICE: refused a request: ") + e.message());
            send(session, P::errorReply(id >= 0 ? std::optional<qint64>(id) : std::nullopt, e.message()));
        }
        if (session->gone)
            return;
    }
    // Only the unfinished rest is measured here, as complete lines have been taken out above.
    if (session->buffer.size() > P::kMaxMessageBytes) {
        // A line this long cannot be told from the next one: the connection ends, nothing else.
        m_logger.log(QStringLiteral("SERVICE: refused a request: request too long"));
        send(session, P::errorReply(std::nullopt, QStringLiteral("request too long")));
        session->buffer.clear();
        session->socket->disconnectFromServer();
    }
}

void VpnServiceServer::sessionGone(Session* session) {
    if (session->gone)
        return;
    session->gone = true;
    m_logger.log(QStringLiteral("SERVICE: client gone user=") + session->peer.user + QStringLiteral(" pid=") +
                 QString::number(session->peer.pid));
    if (m_holder == session) {
        // No sing-box outlives its client; a block it wanted stays, for its user to take back.
        m_holder = nullptr;
        // The holder is cleared before the engine stops, so a connect still under way sees that it
        // lost the tunnel. The stop is not awaited; it finishes on its own.
        m_logger.log(QStringLiteral("SERVICE: its tunnel is stopped"));
        m_engine.disconnect();
    }
    // With requests still running, the last serve does the same two steps instead, so
    // connectionClosed is emitted once for each session.
    if (session->inFlight == 0) {
        session->deleteLater();
        emit connectionClosed();
    }
}

void VpnServiceServer::send(Session* session, const Json& message) {
    if (session && session->socket && session->socket->state() == QLocalSocket::ConnectedState)
        session->socket->write(P::encode(message));
}

// The reason why this session may not use the tunnel or the block, or nothing when it may. Another
// connection of the same user learns which process to disconnect; a different user is not told the
// process. A recorded block keeps other users out even when no tunnel is held.
std::optional<QString> VpnServiceServer::refusal(const Session& session) const {
    if (m_holder && m_holder != &session) {
        if (m_holder->peer.user != session.peer.user)
            return P::inUseByAnotherUser();
        return QStringLiteral("Another Morvane VPN (process %1) is using the tunnel. Disconnect it first.")
            .arg(m_holder->peer.pid);
    }
    if (m_blockUser && *m_blockUser != session.peer.user)
        return P::inUseByAnotherUser();
    return std::nullopt;
}

void VpnServiceServer::recordBlock(std::optional<QString> user, std::optional<BlockRules> rules) {
    m_blockUser = user;
    m_blockRules = rules;
    if (!user || !rules) {
        QFile::remove(blockFile());
        return;
    }
    Json wanted = Json::object();
    wanted["user"] = toStd(*user);
    wanted["rules"] = P::blockRulesToJson(*rules);
    // QSaveFile writes to a temporary file and replaces the old one on commit, so an interrupted
    // write leaves the previous record whole.
    QSaveFile file(blockFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(P::encode(wanted));
        file.commit();
    }
}

// Turns whatever answer returns or throws into one reply. The count is raised before the first
// wait and lowered after the last, which keeps the session alive in between.
QCoro::Task<> VpnServiceServer::serve(QPointer<Session> session, P::Request request) {
    QPointer<VpnServiceServer> self(this);
    ++session->inFlight;
    // Copied first, because the request is moved into answer and the error reply still needs the
    // id.
    const qint64 id = request.id;
    Json reply;
    try {
        reply = co_await answer(session, std::move(request));
    } catch (...) {
        reply = P::errorReply(id, errorText(std::current_exception()));
    }
    if (!self || !session)
        co_return;
    --session->inFlight;
    if (session->gone) {
        if (session->inFlight == 0) {
            session->deleteLater();
            emit connectionClosed();
        }
        co_return;
    }
    send(session, reply);
}

QCoro::Task<Json> VpnServiceServer::answer(QPointer<Session> session, P::Request request) {
    QPointer<VpnServiceServer> self(this);
    const QString& op = request.op;
    // A copy, since the session may be deleted during a wait while the user is still needed for
    // the log and the record.
    const QString user = session->peer.user;
    Json reply = P::okReply(request.id);
    const auto refused = [&](const QString& reason) {
        m_logger.log(QStringLiteral("SERVICE: refused ") + op + QStringLiteral(" user=") + user +
                     QStringLiteral(": ") + reason);
        return P::errorReply(request.id, reason);
    };

    if (op == QLatin1String(P::kClaim)) {
        if (const auto reason = refusal(*session))
            co_return refused(*reason);
        m_holder = session;
        co_return reply;
    }
    if (op == QLatin1String(P::kRelease)) {
        // A running tunnel is not given up by a release: the holder stays, though the reply is
        // still ok.
        if (m_holder == session && !m_engine.isRunning())
            m_holder = nullptr;
        co_return reply;
    }
    if (op == QLatin1String(P::kStatus)) {
        // True only for the connection that holds the tunnel; others read false even while
        // sing-box runs.
        reply["running"] = m_holder == session && m_engine.isRunning();
        co_return reply;
    }
    if (op == QLatin1String(P::kConnect)) {
        if (const auto reason = refusal(*session))
            co_return refused(*reason);
        Json map = request.message["map"];
        // Only a complete sing-box document goes through the guard; other maps are handed to the
        // engine as they came.
        if (SingboxConfigBuilder::isFullSingboxConfig(map)) {
            try {
                map = SingboxDocumentGuard::checked(std::move(map));
            } catch (const Error& e) {
                if (m_holder == session && !m_engine.isRunning())
                    m_holder = nullptr;
                co_return refused(e.message());
            }
        }
        // Set before the wait, so other sessions are refused while sing-box starts and sessionGone
        // knows whose tunnel to stop. A connect therefore works without an earlier claim.
        m_holder = session;
        m_logger.log(QStringLiteral("SERVICE: connect for user=") + user);
        const bool connected = co_await m_engine.connect(std::move(map), jsonText(request.message["host"]),
                                                         request.message["port"].get<int>(),
                                                         jsonText(request.message["protocol"]));
        if (!self)
            co_return reply;
        if (!connected) {
            if (session && m_holder == session && !m_engine.isRunning())
                m_holder = nullptr;
            co_return P::errorReply(request.id, m_engine.engineLastError());
        }
        // Also true when this client sent a disconnect while the start was under way. The engine
        // is stopped only if no other session has taken the tunnel since.
        if (!session || m_holder != session) {
            // The client went while sing-box started: it is not left running.
            if (!m_holder && m_engine.isRunning())
                co_await m_engine.disconnect();
            co_return P::errorReply(request.id, QStringLiteral("the client went away"));
        }
        if (m_blockRules) {
            // Answered once the block lets the new tunnel through: the client's health probe
            // goes out through it next.
            co_await blockAroundStartedTunnel();
            if (!self)
                co_return reply;
        }
        // Read again rather than assumed, because sing-box may have ended while the block was
        // applied.
        reply["running"] = m_engine.isRunning();
        co_return reply;
    }
    if (op == QLatin1String(P::kDisconnect)) {
        // Another connection's tunnel is not this one's to stop: nothing happens, as for no tunnel.
        if (m_holder && m_holder != session)
            co_return reply;
        m_holder = nullptr;
        co_await m_engine.disconnect();
        co_return reply;
    }
    if (op == QLatin1String(P::kBlockApply)) {
        if (const auto reason = refusal(*session))
            co_return refused(*reason);
        // Rules that cannot be read throw here, before the firewall is touched, and serve turns
        // that into the error reply.
        const BlockRules rules = P::blockRulesFromJson(request.message["rules"]);
        co_await changeFirewall(rules, [&] { recordBlock(user, rules); });
        if (!self)
            co_return reply;
        m_logger.log(QStringLiteral("SERVICE: block in place for user=") + user);
        co_return reply;
    }
    if (op == QLatin1String(P::kBlockRemove)) {
        const bool othersTunnel = m_holder && m_holder->peer.user != user;
        const bool othersBlock = m_blockUser && *m_blockUser != user;
        // Looser than refusal: another connection of the same user may lift the block while the
        // first holds the tunnel, and an administrator may lift anyone's.
        if ((othersTunnel || othersBlock) && !session->peer.administrator)
            co_return refused(P::inUseByAnotherUser());
        co_await changeFirewall(std::nullopt, [&] { recordBlock(std::nullopt, std::nullopt); });
        if (!self)
            co_return reply;
        m_logger.log(QStringLiteral("SERVICE: block lifted by user=") + user);
        co_return reply;
    }
    if (op == QLatin1String(P::kBlockInPlace)) {
        // Changes nothing, so any connected user may ask.
        reply["inPlace"] = co_await m_firewall.isInPlace();
        co_return reply;
    }
    if (op == QLatin1String(P::kBlockAccess)) {
        if (const auto reason = refusal(*session))
            co_return refused(*reason);
        // The reply carries no result: a failed check throws, and the client gets its text as an
        // error reply.
        co_await m_firewall.checkAccess();
        co_return reply;
    }
    co_return P::errorReply(request.id, QStringLiteral("unknown op"));
}

} // namespace morvane
