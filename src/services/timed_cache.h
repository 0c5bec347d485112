#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>

namespace morvane {

// One cached value and the time it was stored, served while younger than its window.
template<typename T> class TimedCache {
public:
    explicit TimedCache(std::chrono::milliseconds window) : m_window(window) {}

    // The value when it was stored less than the window before `nowMs`. A clock set back makes
    // the entry stale rather than fresh until time catches up.
    const T* fresh(qint64 nowMs) const {
        if (!m_value)
            return nullptr;
        const qint64 age = nowMs - m_storedAtMs;
        return age >= 0 && age < m_window.count() ? &*m_value : nullptr;
    }

    void store(T value, qint64 nowMs) {
        m_value = std::move(value);
        m_storedAtMs = nowMs;
    }

    void clear() { m_value.reset(); }

    const std::optional<T>& value() const { return m_value; }

private:
    std::chrono::milliseconds m_window;
    std::optional<T> m_value;
    qint64 m_storedAtMs = 0;
};

} // namespace morvane
