#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>

namespace morvane {

class Logger;

// Tells, on every change, the kinds of connection the machine has now: "wifi", "ethernet",
// "mobile", "bluetooth" or "other", and the single kind "none" when it has no network.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; changes from then on arrive through connectivityChanged. Starting again
    // changes nothing.
    virtual void start() = 0;

signals:
    void connectivityChanged(const QStringList& kinds);
};

// The system's network information (Windows' network list manager, NetworkManager, glib...).
// Where no backend loads it says so once in the log and reports nothing.
class NetworkInformationMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    // `backend` names a network-information backend; empty takes the platform's default.
    explicit NetworkInformationMonitor(Logger& logger, QString backend = {}, QObject* parent = nullptr);

    void start() override;

    static QStringList kindsFor(QNetworkInformation::Reachability reachability,
                                QNetworkInformation::TransportMedium medium);

private:
    void report(QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

    Logger& m_logger;
    QString m_backend;
    bool m_started = false;
    QStringList m_lastKinds;
};

} // namespace morvane
