// The plan record: a "/user/plan-status" body text, read as the plan service reads it.
#include "fuzz_support.h"
#include "models/plan_status.h"
#include "services/api_client.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run([&] {
        const Json body = ApiClient::decodeStrict(fuzz::text(data, size));
        (void)ApiClient::failureText(body, QStringLiteral("Failed to load plan status"));
        const Json& plan = member(body, "plan_status");
        if (plan.is_null() || plan.is_object())
            (void)PlanStatus::fromJson(plan);
    });
}
