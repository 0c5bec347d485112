#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace morvane {

// What the backend allows the current user. Megabyte fields count units of 1,048,576 bytes;
// an absent limit means the backend sets none. Keys of the wrong type take their defaults.
struct PlanStatus {
    QString planCode = QStringLiteral("guest");
    QString planName = QStringLiteral("Guest");
    bool canConnect = true;
    std::optional<QString> blockReason;
    bool adsEnabled = true;
    bool rewardEnabled = false;
    qint64 rewardDataMb = 0;
    qint64 rewardMinutes = 0;
    qint64 rewardRemainingToday = 0;
    std::optional<qint64> dataLimitMb;
    qint64 dataUsedMb = 0;
    std::optional<qint64> dataRemainingMb;
    std::optional<qint64> monthlyRemainingMb;
    std::optional<qint64> sessionDataUsedMb;
    std::optional<qint64> sessionDataLimitMb;
    std::optional<qint64> sessionDataRemainingMb;
    std::optional<qint64> sessionLimitMinutes;
    std::optional<qint64> sessionRemainingMinutes;
    qint64 deviceLimit = 1;
    qint64 devicesUsed = 0;
    std::optional<QString> expiryDate; // as the backend wrote it

    // Parses the "plan_status" object; never fails.
    static PlanStatus fromJson(const Json& json);

    friend bool operator==(const PlanStatus&, const PlanStatus&) = default;
};

// The plan a code names, in any letter case.
enum class PlanKind { Plus, Pro, Ultra, Free, Other };
PlanKind planKindOf(const QString& planCode);
// The plans that may connect on the desktop: "plus", "pro" and "ultra".
bool isPaidPlan(const QString& planCode);

} // namespace morvane
