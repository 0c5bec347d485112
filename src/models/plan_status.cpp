#include "models/plan_status.h"

#include "core/json.h"
#include "core/plain_text.h"
#include "models/lenient_json.h"

namespace morvane {

PlanStatus PlanStatus::fromJson(const Json& json) {
    using namespace lenient;
    PlanStatus p;
    p.planCode = toText(firstPresent(json, "plan_code", "plan_type"), p.planCode);
    p.planName = plain::capped(toText(member(json, "plan_name"), p.planName), plain::kMaxNameLength);
    p.canConnect = toBool(member(json, "can_connect"), true);
    p.blockReason = toText(member(json, "block_reason"));
    p.adsEnabled = toBool(member(json, "ads_enabled"), true);
    p.rewardEnabled = toBool(member(json, "reward_enabled"), false);
    p.rewardDataMb = toInt(member(json, "reward_data_mb"), 0);
    p.rewardMinutes = toInt(member(json, "reward_minutes"), 0);
    p.rewardRemainingToday = toInt(member(json, "reward_remaining_today"), 0);
    p.dataLimitMb = toOptionalInt(member(json, "data_limit_mb"));
    p.dataUsedMb = toInt(member(json, "data_used_mb"), 0);
    p.dataRemainingMb = toOptionalInt(member(json, "data_remaining_mb"));
    p.monthlyRemainingMb = toOptionalInt(member(json, "monthly_remaining_mb"));
    p.sessionDataUsedMb = toOptionalInt(member(json, "session_data_used_mb"));
    p.sessionDataLimitMb = toOptionalInt(member(json, "session_data_limit_mb"));
    p.sessionDataRemainingMb =
        toOptionalInt(firstPresent(json, "session_data_remaining_mb", "data_remaining_mb"));
    p.sessionLimitMinutes = toOptionalInt(member(json, "session_limit_minutes"));
    p.sessionRemainingMinutes = toOptionalInt(member(json, "session_remaining_minutes"));
    p.deviceLimit = toInt(member(json, "device_limit"), 1);
    p.devicesUsed = toInt(member(json, "devices_used"), 0);
    p.expiryDate = toText(member(json, "expiry_date"));
    return p;
}

// The whole code must match after lower-casing, without trimming: "PLUS" is Plus, but " plus" is
// Other. "guest" is Other too, not Free.
PlanKind planKindOf(const QString& planCode) {
    const QString code = planCode.toLower();
    if (code == QLatin1String("plus"))
        return PlanKind::Plus;
    if (code == QLatin1String("pro"))
        return PlanKind::Pro;
    if (code == QLatin1String("ultra"))
        return PlanKind::Ultra;
    if (code == QLatin1String("free"))
        return PlanKind::Free;
    return PlanKind::Other;
}

// Paid kinds are listed one by one, so an unknown code is not paid, and a new paid kind has to be
// added here as well as in planKindOf.
bool isPaidPlan(const QString& planCode) {
    const PlanKind kind = planKindOf(planCode);
    return kind == PlanKind::Plus || kind == PlanKind::Pro || kind == PlanKind::Ultra;
}

} // namespace morvane
