#pragma once

namespace morvane {

class Logger;

// Rewarded ads never show on the desktop; callers may still ask.
class RewardAdService {
public:
    explicit RewardAdService(Logger& logger) : m_logger(logger) {}

    // Always false: no ad is loaded.
    bool loadAd();

private:
    Logger& m_logger;
};

} // namespace morvane
