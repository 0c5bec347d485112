/*
 * Turns a plan into limits in seconds and bytes, choosing the minutes and the megabytes
 * separately, so a reward can supply one and the plan the other.
 */
#include "services/connection_limits.h"

namespace morvane {

ConnectionLimits ConnectionLimits::fromPlan(const PlanStatus& plan, bool rewardEnabled) {
    const std::optional<qint64> minutes = rewardEnabled && plan.rewardMinutes >= 1
                                              ? std::optional<qint64>(plan.rewardMinutes)
                                              : plan.sessionLimitMinutes;
    const std::optional<qint64> megabytes =
        rewardEnabled && plan.rewardDataMb > 0
            ? std::optional<qint64>(plan.rewardDataMb)
            : (plan.dataRemainingMb ? plan.dataRemainingMb : plan.dataLimitMb);
    ConnectionLimits limits;
    // 30 minutes become 1,800 seconds; an absent, zero or negative figure becomes 0.
    limits.sessionLimitSeconds = minutes && *minutes > 0 ? *minutes * 60 : 0;
    limits.dataLimitBytes = megabytes && *megabytes > 0 ? *megabytes * kBytesPerMegabyte : 0;
    return limits;
}

} // namespace morvane
