#include "app/single_instance.h"

#include "core/logger.h"
#include "platform/local_peer.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace morvane {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
// The first window's answer. The later start waits for it before it closes its end: a request
// left in the pipe when the writer closes is not always read (Windows' named pipes under Wine
// dropped it now and then).
constexpr QByteArrayView kShownAnswer = "shown\n";

} // namespace

SingleInstance::SingleInstance(QString lockFile, QString serverName, Logger& logger, QObject* parent)
    : QObject(parent), m_logger(logger), m_lock(lockFile), m_serverName(std::move(serverName)) {
    // A lock left by a process that died is taken over at once.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim() {
    if (m_lock.tryLock(0)) {
        listen();
        return m_server ? Role::First : Role::Alone;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_logger.log(QStringLiteral("APP INSTANCE: cannot use the window lock ") + m_lock.fileName());
        return Role::Alone;
    }
    if (askFirstToShow()) {
        m_logger.log(QStringLiteral("APP INSTANCE: the window is already open; asked it to come to the front"));
        return Role::HandedOver;
    }
    // The holder does not answer (it may be a window that is still starting or one that hangs):
    // better a second window than none.
    m_logger.log(QStringLiteral("APP INSTANCE: the window that holds the lock does not answer"));
    return Role::Alone;
}

// Runs once at start-up, before the event loop: the first process may still be on its way to
// listening, so connecting is tried for a short while.
bool SingleInstance::askFirstToShow() {
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            // A pipe's name can be taken first by another user of the computer: only this user's
            // window is asked (and believed).
            if (!peerIsThisUser(socket)) {
                m_logger.log(QStringLiteral("APP INSTANCE: the window's pipe is held by another user"));
                return false;
            }
            socket.write(kShowRequest.data(), kShowRequest.size());
            if (!socket.waitForBytesWritten(1000))
                return false;
            const QDeadlineTimer answerDeadline(3000);
            while (!socket.canReadLine() && socket.waitForReadyRead(int(answerDeadline.remainingTime()))) {
            }
            const bool answered =
                socket.canReadLine() && socket.readLine(64) == QByteArray(kShownAnswer.data(), kShownAnswer.size());
            socket.disconnectFromServer();
            return answered;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::listen() {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, no other window listens: a socket left over is a dead process's.
    QLocalServer::removeServer(m_serverName);
    if (!server->listen(m_serverName)) {
        m_logger.log(QStringLiteral("APP INSTANCE: cannot listen for later starts: ") + server->errorString());
        return;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto readRequest = [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) != QByteArray(kShowRequest.data(), kShowRequest.size())) {
                    socket->disconnectFromServer();
                    return;
                }
                m_logger.log(QStringLiteral("APP INSTANCE: a later start asked for the window"));
                // The later start closes its end once it has the answer.
                socket->write(kShownAnswer.data(), kShownAnswer.size());
                emit showRequested();
            };
            connect(socket, &QLocalSocket::readyRead, this, readRequest);
            readRequest(); // what came before the socket was taken
        }
    });
    m_server = std::move(server);
}

} // namespace morvane
