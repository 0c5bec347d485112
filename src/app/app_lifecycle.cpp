#include "app/app_lifecycle.h"

#include "core/error.h"
#include "core/logger.h"

#include <QCoroSignal>
#include <QPointer>

namespace morvane {

AppLifecycle::AppLifecycle(Logger& logger, QObject* parent) : QObject(parent), m_logger(logger) {}

void AppLifecycle::setWindow(WindowHost* window) {
    m_window = window;
    if (m_window)
        m_window->setPreventClose(true);
}

void AppLifecycle::addCleanupStep(CleanupStep step) {
    m_steps.push_back(std::move(step));
}

void AppLifecycle::addBeforeCleanup(std::function<void()> cancelTimers) {
    m_beforeCleanup.push_back(std::move(cancelTimers));
}

void AppLifecycle::onWindowClose() {
    m_logger.log(QStringLiteral("APP EXIT: window close requested"));
    closeAfterCleanup();
}

QCoro::Task<> AppLifecycle::closeAfterCleanup() {
    QPointer<AppLifecycle> self(this);
    co_await cleanupBeforeExit();
    if (!self || !m_window)
        co_return;
    m_window->setPreventClose(false);
    m_window->destroyWindow();
}

QCoro::Task<> AppLifecycle::cleanupBeforeExit() {
    if (m_finished)
        co_return;
    if (m_started) {
        co_await qCoro(this, &AppLifecycle::finished);
        co_return;
    }
    m_started = true;
    co_await runCleanup();
}

QCoro::Task<> AppLifecycle::runCleanup() {
    QPointer<AppLifecycle> self(this);
    m_logger.log(QStringLiteral("APP EXIT: cleanup started"));
    for (const auto& cancel : m_beforeCleanup)
        cancel();
    for (const CleanupStep& step : m_steps) {
        try {
            co_await step.run();
        } catch (...) {
            if (self)
                m_logger.log(step.failurePrefix + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
    }
    m_logger.log(QStringLiteral("APP EXIT: cleanup finished"));
    m_finished = true;
    emit finished();
}

} // namespace morvane
