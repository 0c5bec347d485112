#pragma once

#include "models/plan_status.h"

#include <QtGlobal>

namespace morvane {

// What one connection may use before it is ended, taken from the plan when it connects: a reward
// connection's own minutes and megabytes where the plan gives them, else the plan's session
// minutes and its remaining (or whole) data. 0 means no limit.
struct ConnectionLimits {
    static constexpr qint64 kBytesPerMegabyte = 1'048'576;

    qint64 sessionLimitSeconds = 0;
    qint64 dataLimitBytes = 0;

    static ConnectionLimits fromPlan(const PlanStatus& plan, bool rewardEnabled);
};

} // namespace morvane
