#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <deque>
#include <optional>

namespace morvane {

class Logger;
class TcpConnector;
struct VpnServer;

// Where a server is measured: the host and port the tunnel would use.
struct LatencyTarget {
    QString host;
    int port = 0;

    friend bool operator==(const LatencyTarget&, const LatencyTarget&) = default;
};

// Latency of a server as the time to open a TCP connection to it (not an ICMP ping): the best of
// three attempts. Measurements never fail and are never cancelled. Many run side by side, up to
// maxMeasurementsAtOnce; the rest wait their turn in the order they were asked for, so that a
// catalogue of thousands neither runs out of sockets nor floods the network. The stopwatch only
// runs while a measurement has its turn. One instance per process.
class ServerLatencyService : public QObject {
    Q_OBJECT
public:
    static constexpr int attempts = 3;
    static constexpr milliseconds pauseBetweenAttempts = 120ms;
    static constexpr milliseconds connectTimeout = 1200ms;
    static constexpr int maxMeasurementsAtOnce = 256;

    ServerLatencyService(TcpConnector& connector, Clock& clock, Logger& logger, QObject* parent = nullptr);

    // "<n> ms", or "-- ms" when nothing could be measured. The server is read at once, so the
    // caller's may go.
    QCoro::Task<QString> measure(const VpnServer& server);
    // The best whole milliseconds, or none.
    QCoro::Task<std::optional<int>> measureMilliseconds(const VpnServer& server);

    // The text form of a measurement: "<n> ms" or "-- ms".
    static QString latencyText(std::optional<int> milliseconds);

    // Measurements running now, and waiting for their turn.
    int running() const { return m_running; }
    int waiting() const { return int(m_waiting.size()); }

private:
    // A measurement's turn, held while it runs and handed on when it ends, however it ends.
    class Turn {
    public:
        explicit Turn(ServerLatencyService* service);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        QPointer<ServerLatencyService> m_service;
    };
    // `const Turn turn = co_await nextTurn();` waits until a turn is free and holds it.
    struct TurnAwaiter {
        ServerLatencyService* service;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Turn await_resume() const { return Turn(service); }
    };
    TurnAwaiter nextTurn() { return TurnAwaiter{this}; }
    void endTurn();

    static std::optional<LatencyTarget> targetFor(const VpnServer& server);
    // Measurements keep only the server's name and target: a copy of the server would carry its
    // whole configuration along, thousands of times over for a catalogue.
    QCoro::Task<std::optional<int>> measureTarget(QString serverName, std::optional<LatencyTarget> target);
    static QCoro::Task<QString> asText(QCoro::Task<std::optional<int>> measuring);
    QCoro::Task<std::optional<int>> measureTcpConnect(LatencyTarget target);

    TcpConnector& m_connector;
    Clock& m_clock;
    Logger& m_logger;
    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace morvane
