#include "platform/connectivity_monitor.h"

#include "core/logger.h"

namespace morvane {

NetworkInformationMonitor::NetworkInformationMonitor(Logger& logger, QString backend, QObject* parent)
    : ConnectivityMonitor(parent), m_logger(logger), m_backend(std::move(backend)) {}

QStringList NetworkInformationMonitor::kindsFor(QNetworkInformation::Reachability reachability,
                                                QNetworkInformation::TransportMedium medium) {
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // Only a backend that knows the machine is offline says "none"; an unknown state is not a loss.
    if (reachability == Reachability::Disconnected)
        return {QStringLiteral("none")};
    switch (medium) {
    case Medium::Ethernet:
        return {QStringLiteral("ethernet")};
    case Medium::WiFi:
        return {QStringLiteral("wifi")};
    case Medium::Cellular:
        return {QStringLiteral("mobile")};
    case Medium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    case Medium::Unknown:
        break;
    }
    return {QStringLiteral("other")};
}

void NetworkInformationMonitor::start() {
    if (m_started)
        return;
    m_started = true;

    if (!QNetworkInformation::instance()) {
        // The default on Linux is NetworkManager alone; any backend that knows reachability will do.
        if (m_backend.isEmpty()) {
            if (!QNetworkInformation::loadDefaultBackend())
                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        } else
            QNetworkInformation::loadBackendByName(m_backend);
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        m_logger.log(
            QStringLiteral("CONNECTIVITY: no network information backend; network changes are not seen"));
        return;
    }
    m_lastKinds = kindsFor(info->reachability(), info->transportMedium());
    // Each signal carries its own new value; the other one is read as it stands now.
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this, info](QNetworkInformation::Reachability reachability) {
                report(reachability, info->transportMedium());
            });
    connect(
        info, &QNetworkInformation::transportMediumChanged, this,
        [this, info](QNetworkInformation::TransportMedium medium) { report(info->reachability(), medium); });
}

void NetworkInformationMonitor::report(QNetworkInformation::Reachability reachability,
                                       QNetworkInformation::TransportMedium medium) {
    // One change often arrives as two signals (reachability, then medium); tell it once.
    QStringList kinds = kindsFor(reachability, medium);
    if (kinds == m_lastKinds)
        return;
    m_lastKinds = kinds;
    emit connectivityChanged(kinds);
}

} // namespace morvane
