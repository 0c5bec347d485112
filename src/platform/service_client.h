#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/wakeup.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QLocalSocket;

namespace morvane {

// The client's end of the privileged service's connection (ServiceProtocol). Connects when first
// asked; a connection that ends (the service stopped) is made again by the next request. What
// this connection holds at the service (the tunnel) ends with it.
class ServiceClient : public QObject {
    Q_OBJECT
public:
    static constexpr milliseconds kConnectWait = 5s;
    static constexpr milliseconds kRequestWait = 30s;

    ServiceClient(QString name, Clock& clock, QObject* parent = nullptr);
    ~ServiceClient() override;

    const QString& name() const { return m_name; }

    // Sends the request (version and id filled in) and gives the service's answer. Fails with the
    // service's error, or with notRunningMessage() when the service cannot be reached.
    QCoro::Task<Json> call(Json request, milliseconds wait = kRequestWait);

    // Told of every event the service sends.
    void setEventHandler(std::function<void(const Json&)> handler) { m_eventHandler = std::move(handler); }

    // What the user is told when nothing answers: the service is not installed or not running.
    QString notRunningMessage() const;

signals:
    // The connection to the service ended after it had been made.
    void connectionLost();

private:
    QCoro::Task<bool> ensureConnected();
    void readReplies();
    void lost();

    QString m_name;
    Clock& m_clock;
    QLocalSocket* m_socket = nullptr;
    QByteArray m_buffer;
    bool m_wasConnected = false;
    qint64 m_nextId = 1;
    std::map<qint64, std::optional<Json>> m_replies;
    Wakeup m_wakeup;
    std::function<void(const Json&)> m_eventHandler;
};

} // namespace morvane
