#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>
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
// detachment or both started it, and only then lets the window go.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // One clean-up step; a failure is logged with its prefix and never stops the next step.
    struct CleanupStep {
        QString failurePrefix; // e.g. "APP EXIT VPN CLEANUP ERROR: "
        std::function<QCoro::Task<>()> run;
    };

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

signals:
    void finished();

private:
    QCoro::Task<> runCleanup();
    QCoro::Task<> closeAfterCleanup();

    Logger& m_logger;
    WindowHost* m_window = nullptr;
    std::vector<std::function<void()>> m_beforeCleanup;
    std::vector<CleanupStep> m_steps;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace morvane
