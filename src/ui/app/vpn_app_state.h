#pragma once

#include "platform/clock.h"
#include "ui/texts.h"
#include "ui/ui_services.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace morvane {

class GateDialogs;
class GatePresenter;
class MessageBar;
class Overlays;

// The root's own periodic work and its reactions to the application's lifecycle:
// - presence "online" every 600 s, a forced plan refresh through the controller every 60 s and
//   the update check every 900 s, each first one full period after it was started;
// - on every sign-in change: the badge, the plan cache and a forced remote refresh;
// - on resume (the window active again after it was inactive or hidden): the three timers start
//   over (presence at once), the update check, the plan and the tunnel state, the badge and a
//   throttled remote refresh;
// - on detachment (the application quitting by other means than a close request): the exit
//   clean-up, which the window's close request runs too, at most once per process.
//
// Resume rule: focus flicks must not send a burst of requests. An activation counts as a resume
// only after the window has stayed active for kResumeSettle, and only when the timers were last
// started (by the start or a resume) kResumeMinInterval or more before; a resume inside that
// interval is dropped, since the work it would do was just done. That rule also covers the window
// coming up at the start; a window that first becomes active long after a start in the background
// (launch at login, say) resumes like any other.
class VpnAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VpnAppState belongs to the window")
    // The exit clean-up is running (or has run): the window shows a non-interactive overlay
    // (ClosingState, opened then).
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
    Q_PROPERTY(QString closingTitle READ closingTitle CONSTANT)
    Q_PROPERTY(QString closingText READ closingText CONSTANT)
    // While the clean-up waits for the service, the user may stop waiting: sing-box is still stopped.
    Q_PROPERTY(bool canQuitNow READ canQuitNow NOTIFY closingChanged)
    Q_PROPERTY(QString quitNowText READ quitNowText CONSTANT)
    // The window is shown but the platform says nothing of it can be seen (covered by others where
    // the platform tells, or not yet drawn): nothing needs to move.
    Q_PROPERTY(bool windowCovered READ windowCovered NOTIFY windowCoveredChanged)

public:
    // The services it uses.
    struct Services {
        AuthService& auth;
        Clock& clock;
        VpnController& controller;
        ForceUpdateService& forceUpdate;
        AppLifecycle& lifecycle;
        Logger& logger;
        NotificationService& notifications;
        PlanService& plans;
        RemoteRefresh& remoteRefresh;
    };

    static constexpr milliseconds kPresencePeriod = 600s;
    static constexpr milliseconds kPlanSyncPeriod = 60s;
    static constexpr milliseconds kUpdateCheckPeriod = 900s;
    static constexpr milliseconds kResumeSettle = 1s;
    static constexpr milliseconds kResumeMinInterval = 30s;

    VpnAppState(Services services, GateDialogs& dialogs, MessageBar& messages, Overlays& overlays,
                QObject* parent = nullptr);
    ~VpnAppState() override;

    bool closing() const { return m_closing; }
    static QString closingTitle() { return Texts::closingTitle(); }
    // What the clean-up is doing: the same words the command line prints meanwhile.
    static QString closingText();
    bool canQuitNow() const;
    static QString quitNowText() { return Texts::closingQuitNowButton(); }

    // The root has been created: listen to sign-in changes and start the timers (presence now).
    void start();
    // Timers cancelled, listeners removed; nothing runs afterwards.
    void dispose();

    // The window is in front and visible (true) or inactive, minimised or hidden (false).
    void setWindowActive(bool active);
    bool windowCovered() const { return m_windowCovered; }
    void setWindowCovered(bool covered);
    // The application is going away without a close request: start the exit clean-up.
    void detached();
    // The window's close request: the exit clean-up, then the window goes.
    Q_INVOKABLE void requestClose();
    // Stop waiting for the service: the remaining clean-up only stops sing-box, then the window goes.
    Q_INVOKABLE void quitNow();
    // The one exit clean-up of the process (started now, or the one already running).
    QCoro::Task<> cleanupBeforeExit();

    bool timersRunning() const { return m_presenceTimer || m_planTimer || m_updateTimer; }

signals:
    void closingChanged();
    void windowCoveredChanged();

private:
    bool rootShown() const { return m_started && !m_disposed; }
    void startPresenceHeartbeat();
    void startPlanSync();
    void startForceUpdateChecks();
    void cancelTimers();
    void handleAuthChanged();
    void resume();
    void onExitCleanupStarted();

    QCoro::Task<> syncPlan();
    QCoro::Task<> checkForceUpdate();
    QCoro::Task<> refreshRemoteAds(bool force, QString failurePrefix);

    Services m_services;
    Overlays& m_overlays;
    std::unique_ptr<GatePresenter> m_presenter;
    std::unique_ptr<ClockTimer> m_presenceTimer;
    std::unique_ptr<ClockTimer> m_planTimer;
    std::unique_ptr<ClockTimer> m_updateTimer;
    std::unique_ptr<ClockTimer> m_resumeSettle;
    std::optional<qint64> m_timersStartedAtMs;
    QMetaObject::Connection m_authConnection;
    bool m_started = false;
    bool m_disposed = false;
    bool m_closing = false;
    bool m_windowActive = false;
    bool m_windowCovered = false;
};

} // namespace morvane
