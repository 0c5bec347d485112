#include "ui/desktop_app.h"

#include "app/exit_cleanup.h"
#include "app/startup.h"
#include "ui/ui_context.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

namespace morvane {

namespace {

UiServices uiServices(AppContext& context, AppLifecycle& lifecycle) {
    return UiServices{context.clock(),         context.logger(),        context.preferences(),
                      context.config(),        context.package(),       context.auth(),
                      context.plans(),         context.appSettings(),   context.forceUpdate(),
                      context.notifications(), context.servers(),       context.latency(),
                      context.interstitials(), context.remoteRefresh(), context.urlLauncher(),
                      context.controller(),    lifecycle};
}

} // namespace

DesktopApp::DesktopApp(AppContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_lifecycle(context.logger()) {
    addExitCleanup(m_lifecycle, m_context);
}

DesktopApp::~DesktopApp() {
    // The QML goes before the state objects it binds to.
    m_engine.reset();
    UiContext::install(nullptr);
}

QCoro::Task<> DesktopApp::start() {
    QPointer<DesktopApp> self(this);
    AppContext& context = m_context;
    StartUp startUp(
        m_context.auth(), m_context.logger(), [&context] { context.engine().initialize(); },
        [&context](bool force) { return context.remoteRefresh().refreshRemoteAds(force); });
    co_await startUp.run();
    if (!self)
        co_return;
    m_context.controller().init(); // not waited for: the window opens meanwhile

    m_ui = std::make_unique<UiContext>(uiServices(m_context, m_lifecycle));
    UiContext::install(m_ui.get());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    UiContext::prepareEngine(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/Morvane/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        m_context.logger().log(QStringLiteral("APP INIT ERROR: the window could not be created"));
        QCoreApplication::exit(1);
        co_return;
    }
    m_window->installEventFilter(this);
    // Start-up measurements read this line.
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        if (!std::exchange(m_firstFrameShown, true))
            m_context.logger().log(QStringLiteral("APP WINDOW: first frame"));
    });
    m_lifecycle.setWindow(this);
}

bool DesktopApp::eventFilter(QObject* watched, QEvent* event) {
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
