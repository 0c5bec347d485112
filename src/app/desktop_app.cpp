/*
 * Runs the windowed client from start-up to exit. The constructor registers the clean-up steps;
 * start() then awaits the start-up sequence, sets the controller's init going, loads the QML root
 * and finally hooks the window's close event. A close request is held back and handed to the
 * lifecycle, which knows this object as its window host.
 */
#include "app/desktop_app.h"

#include "app/startup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

namespace morvane {

void addExitCleanup(AppLifecycle& lifecycle, AppContext& context) {
    // The lambdas hold the context by reference, so it must outlive the lifecycle.
    lifecycle.addCleanupStep(
        {QStringLiteral("APP EXIT VPN CLEANUP ERROR: "),
         [&context] { return context.controller().disconnect(true, QStringLiteral("app_exit")); },
         // Not waiting for the service: sing-box is still stopped.
         [&context] { return context.tunnel().disconnect(); }});
    lifecycle.addCleanupStep({QStringLiteral("APP EXIT PRESENCE CLEANUP ERROR: "),
                              [&context] { return context.auth().markPresenceOffline(); }});
}

DesktopApp::DesktopApp(AppContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_lifecycle(context.logger()) {
    addExitCleanup(m_lifecycle, m_context);
}

DesktopApp::~DesktopApp() = default;

QCoro::Task<> DesktopApp::start() {
    // The object may be destroyed while the coroutine is suspended. The guard is checked before
    // any member is touched again, and the lambdas below capture the context rather than this.
    QPointer<DesktopApp> self(this);
    AppContext& context = m_context;
    StartUp startUp(
        m_context.auth(), m_context.logger(), [&context] { context.engine().initialize(); },
        [&context](bool force) { return context.remoteRefresh().refreshRemoteAds(force); });
    co_await startUp.run();
    if (!self)
        co_return;
    m_context.controller().init(); // not waited for: the window opens meanwhile

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl(QStringLiteral("qrc:/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        m_context.logger().log(QStringLiteral("APP INIT ERROR: the window could not be created"));
        QCoreApplication::exit(1);
        co_return;
    }
    m_window->installEventFilter(this);
    m_lifecycle.setWindow(this);
}

bool DesktopApp::eventFilter(QObject* watched, QEvent* event) {
    // Once setPreventClose(false) has been called, the close passes through; otherwise the close()
    // in destroyWindow() would be swallowed here too.
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        m_lifecycle.onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopApp::destroyWindow() {
    if (m_window)
        m_window->close();
    QCoreApplication::quit();
}

} // namespace morvane
