/*
 * Keeps the flags and the attempt count that decide whether a lost connection is retried, and
 * waits out the delay before each retry. schedule counts an attempt, marks it pending and starts
 * the single timer; it then declines until the attempt is reported ended, a connection comes up or
 * the wait is called off. Only the flags are stored, for restore to read.
 */
#include "services/auto_reconnect.h"

#include "platform/preferences.h"

namespace morvane {

AutoReconnect::AutoReconnect(Clock& clock, Preferences& preferences)
    : m_clock(clock), m_preferences(preferences) {}

void AutoReconnect::restore() {
    m_enabled = m_preferences.getBool(Keys::enabled).value_or(true);
    m_manualDisconnect = m_preferences.getBool(Keys::manualDisconnect).value_or(true);
    m_eligible = m_preferences.getBool(Keys::eligible).value_or(false);
}

void AutoReconnect::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        m_timer.reset();
        m_pending = false;
        // Dropping the timer stops an attempt that still waits; the raised round tells one already
        // running. The attempt count is kept.
        ++m_round;
    }
    m_preferences.setBool(Keys::enabled, enabled);
}

void AutoReconnect::markConnected(bool paidPlan) {
    m_manualDisconnect = false;
    m_eligible = paidPlan;
    m_preferences.setBool(Keys::manualDisconnect, false);
    m_preferences.setBool(Keys::eligible, paidPlan);
}

void AutoReconnect::connectionUp() {
    m_attempts = 0;
    m_pending = false;
    m_timer.reset();
    m_networkLost = false;
}

void AutoReconnect::tunnelTakenOver() {
    m_manualDisconnect = false;
    m_attempts = 0;
    m_pending = false;
}

void AutoReconnect::markManualDisconnect() {
    m_manualDisconnect = true;
    m_eligible = false;
    ++m_round;
    m_timer.reset();
    m_attempts = 0;
    m_pending = false;
    m_networkLost = false;
    m_preferences.setBool(Keys::manualDisconnect, true);
    m_preferences.setBool(Keys::eligible, false);
}

void AutoReconnect::markNotEligible() {
    m_eligible = false;
    m_preferences.setBool(Keys::eligible, false);
}

void AutoReconnect::cancelWaiting() {
    if (!m_timer)
        return;
    // Left pending, no later attempt could be scheduled.
    m_timer.reset();
    m_pending = false;
}

AutoReconnect::Decision AutoReconnect::schedule(bool paidPlan, bool connectionDown,
                                                std::function<void()> attempt, milliseconds* delay) {
    if (!m_enabled || !paidPlan || !m_eligible || m_manualDisconnect || !connectionDown || m_pending)
        return Decision::NotNow;
    // The first attempt waits 0 s, the second 10 s, and after five no delay is left to index. An
    // attempt that ends does not lower the count, so failures in a row add up.
    if (m_attempts >= int(kDelays.size()))
        return Decision::GaveUp;
    const milliseconds wait = kDelays[size_t(m_attempts)];
    ++m_attempts;
    m_pending = true;
    m_timer = m_clock.singleShot(wait, [this, attempt = std::move(attempt)] {
        // Fired: from here on the attempt itself is what is pending.
        const std::function<void()> run = attempt;
        // The closure may go with the timer that holds it, so the attempt is called through the
        // local copy made before this reset.
        m_timer.reset();
        run();
    });
    if (delay)
        *delay = wait;
    return Decision::Scheduled;
}

} // namespace morvane
