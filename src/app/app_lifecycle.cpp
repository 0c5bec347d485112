/*
 * Holds the window open while the registered exit steps run one after another, then lets it be
 * destroyed. A close request and a direct call to cleanupBeforeExit lead to the same single run;
 * later callers wait for its finished signal. Once backend calls are skipped, the step being
 * waited for is left behind, and it and the later ones run only their withoutBackend part.
 */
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
    // Checked before waiting: finished is emitted once, so a caller that began to wait after it
    // would never resume.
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
    // The index and the copy keep the step valid if m_steps grows during an await.
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const CleanupStep step = m_steps[i];
        // A skip during step 2 of 3 leaves step 2 running, runs its withoutBackend part, then only
        // that of step 3.
        if (!m_skipBackendCalls) {
            const bool ended = co_await runUnlessSkipped(step);
            if (!self)
                co_return;
            if (ended)
                continue;
        }
        if (step.withoutBackend) {
            co_await runLogged(step.failurePrefix, step.withoutBackend);
            if (!self)
                co_return;
        }
    }
    m_logger.log(QStringLiteral("APP EXIT: cleanup finished"));
    m_finished = true;
    emit finished();
}

QCoro::Task<bool> AppLifecycle::runUnlessSkipped(CleanupStep step) {
    QPointer<AppLifecycle> self(this);
    // Shared, because a step left behind still sets it after this coroutine has returned.
    auto ended = std::make_shared<bool>(false);
    watchStep(std::move(step), ended); // not awaited: it may be left behind
    while (!*ended && !m_skipBackendCalls) {
        co_await m_stepSettled.next();
        if (!self)
            co_return false;
    }
    co_return *ended;
}

QCoro::Task<> AppLifecycle::watchStep(CleanupStep step, std::shared_ptr<bool> ended) {
    QPointer<AppLifecycle> self(this);
    co_await runLogged(step.failurePrefix, step.run);
    *ended = true;
    if (self)
        m_stepSettled.wake();
}

// Taken by value: the callable, with its captures, must outlive the suspended coroutine it
// started.
QCoro::Task<> AppLifecycle::runLogged(QString failurePrefix, std::function<QCoro::Task<>()> run) {
    QPointer<AppLifecycle> self(this);
    try {
        co_await run();
    } catch (...) {
        if (self)
            m_logger.log(failurePrefix + errorText(std::current_exception()));
    }
}

void AppLifecycle::skipBackendCalls() {
    if (m_skipBackendCalls || m_finished)
        return;
    m_skipBackendCalls = true;
    m_logger.log(QStringLiteral("APP EXIT: not waiting for the service any longer"));
    emit backendCallsSkippedChanged();
    m_stepSettled.wake();
}

} // namespace morvane
