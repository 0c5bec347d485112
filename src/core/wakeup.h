#pragma once

#include <QObject>
#include <coroutine>
#include <vector>

namespace morvane {

// Lets coroutines sleep until something they watch may have changed: `co_await wakeup.next()`
// resumes at the next wake(), however often wake() is called before the waiter runs again.
// Waiters re-check their condition in a loop. (QCoro's signal awaiting resumes through one queued
// call per emission: a second emission before the first call arrives reaches a waiter that is gone.)
class Wakeup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Resumes every coroutine waiting now, from the event loop (never inside the caller).
    void wake();

    struct Awaiter {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { wakeup->m_waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
    bool m_scheduled = false;
};

} // namespace morvane
