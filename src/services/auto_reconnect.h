#pragma once

#include "core/clock.h"

#include <QLatin1String>
#include <array>
#include <functional>
#include <memory>

namespace morvane {

class Preferences;

// Whether and when a connection that went away is made again by itself: the user's switch,
// whether the last disconnect was the user's, whether the last connection may be re-established
// (a paid plan), and the attempts with their growing delays, at most five after each success, one
// pending at a time. The connection controller decides when the connection is down and runs the
// attempts; this object keeps the rules and the timer.
class AutoReconnect {
public:
    // Delays of the attempts after a loss, by the number made before.
    static constexpr std::array<milliseconds, 5> kDelays{0s, 10s, 30s, 60s, 60s};

    struct Keys {
        static constexpr QLatin1String enabled{"always_auto_reconnect_enabled"};
        static constexpr QLatin1String manualDisconnect{"manual_disconnect"};
        static constexpr QLatin1String eligible{"auto_reconnect_eligible"};
    };

    AutoReconnect(Clock& clock, Preferences& preferences);

    // Reads the stored switch and flags: the switch on, the last disconnect the user's, and the
    // connection not eligible when nothing is stored.
    void restore();

    bool enabled() const { return m_enabled; }
    bool manualDisconnect() const { return m_manualDisconnect; }
    bool eligible() const { return m_eligible; }
    // An attempt is scheduled or running.
    bool pending() const { return m_pending; }
    // Attempts since the last success.
    int attempts() const { return m_attempts; }
    // The network went away while connected.
    bool networkLost() const { return m_networkLost; }

    // The user's switch (stored); off cancels an attempt that waits.
    void setEnabled(bool enabled);
    // A connection was made: the disconnect that ends it is not the user's until they make it, and
    // it is eligible on a paid plan. Both stored.
    void markConnected(bool paidPlan);
    // A connection is up: the next loss starts from the first delay, and an attempt that waited is
    // answered by it.
    void connectionUp();
    // A tunnel found running was taken over: not the user's disconnect (not stored).
    void tunnelTakenOver();
    // The user disconnected: nothing reconnects until the next connection. Stored.
    void markManualDisconnect();
    // The plan is not paid: the last connection is not made again. Stored.
    void markNotEligible();
    void setNetworkLost(bool lost) { m_networkLost = lost; }
    // An attempt that waits for its delay will not come (the connection was ended meanwhile).
    void cancelWaiting();

    enum class Decision { NotNow, GaveUp, Scheduled };
    // Schedules the next attempt, when one may be made: the switch on, a paid plan, an eligible
    // connection the user did not end, none pending, and `connectionDown` (the controller's view:
    // no connection up, or one whose network was lost, and no connect running). `attempt` runs once
    // the delay (set in `delay`) has passed. GaveUp once every attempt has been made.
    Decision schedule(bool paidPlan, bool connectionDown, std::function<void()> attempt, milliseconds* delay);
    // The attempt that ran has ended, however it went.
    void attemptEnded() { m_pending = false; }
    // Raised whenever reconnecting is called off (the user disconnected, or turned the switch off):
    // an attempt that began before goes no further.
    quint64 round() const { return m_round; }

private:
    Clock& m_clock;
    Preferences& m_preferences;
    bool m_enabled = true;
    bool m_manualDisconnect = true;
    bool m_eligible = false;
    bool m_pending = false;
    bool m_networkLost = false;
    int m_attempts = 0;
    quint64 m_round = 0;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace morvane
