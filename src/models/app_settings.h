#pragma once

#include "core/json.h"

#include <QString>

namespace morvane {

// Advertising switches and the update and maintenance gates of "/app/settings". Booleans use the
// settings form (only true, 1, "true" and "1" are true).
struct AppSettings {
    bool adsEnabled = true;
    bool admobEnabled = true;
    bool bannerEnabled = true;
    bool interstitialEnabled = true;
    bool rewardedEnabled = false;
    bool androidForceUpdateEnabled = false;
    qint64 androidMinVersionCode = 1;
    QString androidUpdateTitle = QStringLiteral("Update Available");
    QString androidUpdateMessage = QStringLiteral("Please update Morvane VPN to continue.");
    QString androidUpdateUrl;
    bool androidMaintenanceEnabled = false;
    QString androidMaintenanceMessage;

    // Parses the whole response object ("ads" and "force_update" inside it); never fails.
    static AppSettings fromJson(const Json& json);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace morvane
