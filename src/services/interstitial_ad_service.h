#pragma once

namespace morvane {

class Logger;

// Interstitial ads never show on the desktop; callers may still ask.
class InterstitialAdService {
public:
    explicit InterstitialAdService(Logger& logger) : m_logger(logger) {}

    // Always false: no ad is loaded.
    bool loadAd();
    void showAdFirstThenEveryThreeActions();

private:
    Logger& m_logger;
};

} // namespace morvane
