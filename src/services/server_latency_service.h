#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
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
// three attempts. Measurements never fail and are never cancelled; many may run side by side.
// One instance per process.
class ServerLatencyService : public QObject {
    Q_OBJECT
public:
    static constexpr int attempts = 3;
    static constexpr milliseconds pauseBetweenAttempts = 120ms;
    static constexpr milliseconds connectTimeout = 1200ms;

    ServerLatencyService(TcpConnector& connector, Clock& clock, Logger& logger, QObject* parent = nullptr);

    // "<n> ms", or "-- ms" when nothing could be measured.
    QCoro::Task<QString> measure(VpnServer server);
    // The best whole milliseconds, or none.
    QCoro::Task<std::optional<int>> measureMilliseconds(VpnServer server);

    // The text form of a measurement: "<n> ms" or "-- ms".
    static QString latencyText(std::optional<int> milliseconds);

private:
    static std::optional<LatencyTarget> targetFor(const VpnServer& server);
    QCoro::Task<std::optional<int>> measureTcpConnect(LatencyTarget target);

    TcpConnector& m_connector;
    Clock& m_clock;
    Logger& m_logger;
};

} // namespace morvane
