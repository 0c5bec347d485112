#pragma once

#include "core/clock.h"

namespace morvane {

// Qt timers and the system's wall clock.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    std::unique_ptr<ClockTimer> singleShot(milliseconds delay, std::function<void()> callback) override;
    std::unique_ptr<ClockTimer> periodic(milliseconds period, std::function<void()> callback) override;
};

} // namespace morvane
