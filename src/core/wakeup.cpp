#include "core/wakeup.h"

#include <utility>

namespace morvane {

void Wakeup::wake() {
    if (m_scheduled || m_waiting.empty())
        return;
    m_scheduled = true;
    // Dropped when this object goes first: its waiters then stay asleep.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
            for (const std::coroutine_handle<> waiter : waiting)
                waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace morvane
