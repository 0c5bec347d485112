#include "platform/clock.h"

#include <QTimer>

namespace morvane {

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(milliseconds interval, bool periodic, std::function<void()> callback) : m_timer(new QTimer) {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!periodic);
        m_timer->setInterval(interval);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [callback = std::move(callback)] {
            // A copy: the callback may destroy this handle and with it the connection.
            auto run = callback;
            run();
        });
        m_timer->start();
    }
    ~QtClockTimer() override {
        m_timer->stop();
        m_timer->deleteLater(); // the timer may be inside its own timeout right now
    }

private:
    QTimer* m_timer;
};

} // namespace

qint64 SystemClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<ClockTimer> SystemClock::singleShot(milliseconds delay, std::function<void()> callback) {
    return std::make_unique<QtClockTimer>(delay, false, std::move(callback));
}

std::unique_ptr<ClockTimer> SystemClock::periodic(milliseconds period, std::function<void()> callback) {
    return std::make_unique<QtClockTimer>(period, true, std::move(callback));
}

} // namespace morvane
