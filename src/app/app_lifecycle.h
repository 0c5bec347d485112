#pragma once

#include "core/wakeup.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace morvane {

class Logger;

// The window as the lifecycle sees it: its close can be held back, and it can be destroyed.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void setPreventClose(bool prevent) = 0;
    virtual void destroyWindow() = 0;
};

// Runs the exit clean-up at most once per process, whether a close request, the engine's
// detachment or both started it, and only then lets the window go. Against a slow service the
// clean-up can take a minute; the user may choose not to wait for the service
// (skipBackendCalls), and the tunnel is still stopped.
class AppLifecycle : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool backendCallsSkipped READ backendCallsSkipped NOTIFY backendCallsSkippedChanged)
public:
    // One clean-up step; a failure is logged with its prefix and never stops the next step.
    struct CleanupStep {
        QString failurePrefix; // e.g. "APP EXIT VPN CLEANUP ERROR: "
        std::function<QCoro::Task<>()> run;
        // What runs instead once backend calls are skipped: the part that needs no service (stopping
        // sing-box). Empty: the step is skipped.
        std::function<QCoro::Task<>()> withoutBackend;
    };

    // What the user is told while the clean-up runs.
    static QString endingSessionText() { return QStringLiteral("Ending the session with the service…"); }

    AppLifecycle(Logger& logger, QObject* parent = nullptr);

    void setWindow(WindowHost* window);
    // Steps run in the order they were added; timers to cancel go first.
    void addCleanupStep(CleanupStep step);
    void addBeforeCleanup(std::function<void()> cancelTimers);

    // The window manager's close request: clean up, then close for real.
    void onWindowClose();
    // Completes when the one clean-up of this process has finished.
    QCoro::Task<> cleanupBeforeExit();

    bool cleanupStarted() const { return m_started; }
    bool cleanupFinished() const { return m_finished; }

    // The user does not want to wait for the service: the step under way is left to end by
    // itself, and the remaining steps run only their part that needs no backend, so the clean-up
    // ends as soon as sing-box is stopped. Before the clean-up starts, it then calls no backend.
    Q_INVOKABLE void skipBackendCalls();
    bool backendCallsSkipped() const { return m_skipBackendCalls; }

signals:
    void finished();
    void backendCallsSkippedChanged();

private:
    QCoro::Task<> runCleanup();
    QCoro::Task<> closeAfterCleanup();
    // Runs a step until it ends or backend calls are skipped; true when it ended.
    QCoro::Task<bool> runUnlessSkipped(CleanupStep step);
    QCoro::Task<> watchStep(CleanupStep step, std::shared_ptr<bool> ended);
    QCoro::Task<> runLogged(QString failurePrefix, std::function<QCoro::Task<>()> run);

    Logger& m_logger;
    WindowHost* m_window = nullptr;
    std::vector<std::function<void()>> m_beforeCleanup;
    std::vector<CleanupStep> m_steps;
    bool m_started = false;
    bool m_finished = false;
    bool m_skipBackendCalls = false;
    // A step ended, or backend calls are skipped from now on.
    Wakeup m_stepSettled;
};

} // namespace morvane
