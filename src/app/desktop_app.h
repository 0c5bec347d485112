#pragma once

#include "app/app_context.h"
#include "app/app_lifecycle.h"

#include <QCoroTask>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <memory>

namespace morvane {

// The exit clean-up of a process that may own the tunnel: disconnect with "app_exit" (last usage
// report, session end, sing-box stopped), then presence "offline". When the user chooses not to
// wait for the service, only sing-box is stopped.
void addExitCleanup(AppLifecycle& lifecycle, AppContext& context);

// The windowed client: start-up, then the QML root, with the window's close held back until the
// exit clean-up has run.
class DesktopApp : public QObject, private WindowHost {
    Q_OBJECT
public:
    explicit DesktopApp(AppContext& context, QObject* parent = nullptr);
    ~DesktopApp() override;

    QCoro::Task<> start();
    AppLifecycle& lifecycle() { return m_lifecycle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    void destroyWindow() override;

    AppContext& m_context;
    AppLifecycle m_lifecycle;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_preventClose = true;
};

} // namespace morvane
