#pragma once

namespace morvane {

// Whether the last fetched plan allows advertising. One per process, shared by the identity,
// plan and settings services: a sign-in clears it, a plan fetch sets it.
struct AdsState {
    bool planAdsEnabled = false;
};

} // namespace morvane
