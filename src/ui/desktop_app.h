#pragma once

#include "app/app_context.h"
#include "app/app_lifecycle.h"
#include "platform/termination_signals.h"

#include <QCoroTask>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <memory>

namespace morvane {

class Autostart;
class DesktopNotices;
class DesktopNotifier;
class SystemTray;
class TrayState;
class UiContext;

// The windowed client: start-up, then the QML root, with the window's close held back until the
// exit clean-up has run. SIGINT and SIGTERM (on Windows the console's Ctrl+C and close, and a
// WM_CLOSE to any of the program's windows or to its main thread) count as a close request; the
// application quitting by other means (the session ending) runs the same clean-up before the
// process goes.
class DesktopApp : public QObject, private WindowHost {
    Q_OBJECT
public:
    explicit DesktopApp(AppContext& context, QObject* parent = nullptr);
    ~DesktopApp() override;

    QCoro::Task<> start();
    AppLifecycle& lifecycle() { return m_lifecycle; }
    // Brings the window to the front (a later start of the client asked for it).
    void showWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool openWindow();
    QCoro::Task<> initController();
    void setUpTray();
    void feedWindowActivity();
    void onAboutToQuit();
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    void destroyWindow() override;

    AppContext& m_context;
    AppLifecycle m_lifecycle;
    TerminationSignals m_termination;
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<UiContext> m_ui;
    std::unique_ptr<DesktopNotices> m_notices;
    std::unique_ptr<TrayState> m_trayState;
    std::unique_ptr<SystemTray> m_tray;
    std::unique_ptr<DesktopNotifier> m_sessionNotifier;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_preventClose = true;
    bool m_firstFrameShown = false;
    bool m_started = false; // the start-up has run and the root application with it
};

} // namespace morvane
