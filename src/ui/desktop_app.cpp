#include "ui/desktop_app.h"

#include "app/diagnostics.h"
#include "app/exit_cleanup.h"
#include "app/startup.h"
#include "platform/autostart.h"
#include "platform/desktop_notifier.h"
#include "ui/app/scene_renderer.h"
#include "ui/app/theme_controller.h"
#include "ui/app/vpn_app_state.h"
#include "ui/message_bar.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/splash/splash_screen_state.h"
#include "ui/tray/desktop_notices.h"
#include "ui/tray/system_tray.h"
#include "ui/tray/tray_state.h"
#include "ui/ui_context.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>

namespace morvane {

namespace {

UiServices uiServices(AppContext& context, AppLifecycle& lifecycle, Autostart& autostart) {
    return UiServices{context.clock(),
                      context.logger(),
                      context.preferences(),
                      context.config(),
                      context.package(),
                      context.auth(),
                      context.plans(),
                      context.appSettings(),
                      context.forceUpdate(),
                      context.notifications(),
                      context.servers(),
                      context.latency(),
                      context.interstitials(),
                      context.remoteRefresh(),
                      context.urlLauncher(),
                      context.controller(),
                      context.userConnect(),
                      lifecycle,
                      &autostart,
                      [&context] { return diagnostics::report(context); }};
}

} // namespace

DesktopApp::DesktopApp(AppContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_lifecycle(context.logger()), m_autostart(makeSystemAutostart()) {
    addExitCleanup(m_lifecycle, m_context);
    // From the start, so that a close request during start-up still ends the process.
    m_lifecycle.setWindow(this);
    // The first signal closes the window; one that comes while the clean-up waits for the service
    // stops that wait (sing-box is still stopped).
    connect(&m_termination, &TerminationSignals::terminationRequested, this, [this] {
        if (m_lifecycle.cleanupStarted())
            m_lifecycle.skipBackendCalls();
        else
            m_lifecycle.onWindowClose();
    });
    // A polite close of the program (on Windows a WM_CLOSE to its main thread) is a close request;
    // one that comes while the clean-up runs changes nothing.
    connect(&m_termination, &TerminationSignals::closeRequested, this, [this] {
        if (!m_lifecycle.cleanupStarted())
            m_lifecycle.onWindowClose();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DesktopApp::onAboutToQuit);
    // The platform asking the application to quit (on Windows a WM_CLOSE to the tray icon's
    // window) is a close request too, not an end without the clean-up's order.
    qApp->installEventFilter(this);
}

DesktopApp::~DesktopApp() {
    m_context.preferencesFile().setSaveFailureHandler({});
    // The QML and the tray go before the state objects they bind to.
    m_engine.reset();
    m_notices.reset();
    m_sessionNotifier.reset();
    m_tray.reset();
    m_trayState.reset();
    UiContext::install(nullptr);
}

QCoro::Task<> DesktopApp::start() {
    QPointer<DesktopApp> self(this);
    // The window and its splash come first, so that the client shows at once; the start-up then
    // runs in its order, and only after it do the controller, the root application's timers and
    // the splash's own sequence start.
    if (!openWindow())
        co_return;
    AppContext& context = m_context;
    StartUp startUp(
        m_context.auth(), m_context.logger(), [&context] { context.engine().initialize(); },
        [&context](bool force) { return context.remoteRefresh().refreshRemoteAds(force); });
    co_await startUp.run();
    if (!self || m_lifecycle.cleanupStarted())
        co_return;                 // closed while starting: the clean-up ends the process
    initController();              // not waited for: the splash runs meanwhile
    m_ui->theme()->loadTheme();
    m_ui->app()->start();
    m_ui->splash()->start();
    m_started = true;
    feedWindowActivity();
    setUpTray(); // unless the first frame is still to come
}

QCoro::Task<> DesktopApp::initController() {
    QPointer<DesktopApp> self(this);
    co_await m_context.controller().init();
    if (!self || m_lifecycle.cleanupStarted())
        co_return;
    // After the sign-in, the remote refresh and the controller's own start: the selected server
    // and the state of the engine are known.
    m_ui->homeTab()->connectOnStart();
}

bool DesktopApp::openWindow() {
    chooseSceneRendererForThisMachine(m_context.logger());
    m_ui = std::make_unique<UiContext>(uiServices(m_context, m_lifecycle, *m_autostart));
    UiContext::install(m_ui.get());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    UiContext::prepareEngine(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/Morvane/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window) {
        m_context.logger().log(QStringLiteral("APP INIT ERROR: the window could not be created"));
        QCoreApplication::exit(1);
        return false;
    }
    m_window->installEventFilter(this);
    // A preference that could not be written is said, not taken as saved.
    m_context.preferencesFile().setSaveFailureHandler([this](const QString& failure) {
        m_context.logger().log(QStringLiteral("PREFERENCES: ") + failure);
        if (m_ui)
            m_ui->messages()->show(failure, 10s);
    });
    // Start-up measurements read this line.
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        if (std::exchange(m_firstFrameShown, true))
            return;
        m_context.logger().log(QStringLiteral("APP WINDOW: first frame"));
        // Not in the way of the window's first frame.
        QMetaObject::invokeMethod(this, &DesktopApp::setUpTray, Qt::QueuedConnection);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &DesktopApp::feedWindowActivity);
    connect(m_window, &QWindow::visibilityChanged, this, &DesktopApp::feedWindowActivity);
    return true;
}

// The tray is a quicker way in while the client runs; without one the client runs as before.
// After the first frame, once the start-up is done: the tray's menu drives the controller.
// Notices go through the desktop's notification service where the system has one (Linux: the
// session bus's, which shows them with or without a tray, and which the tray's own messages go
// through there too), else as the tray's messages (Windows).
void DesktopApp::setUpTray() {
    if (m_tray || !m_ui || !m_started || !m_firstFrameShown || m_lifecycle.cleanupStarted())
        return;
    m_notices = std::make_unique<DesktopNotices>(m_context.controller(), m_context.preferences(), m_context.logger());
    m_trayState = std::make_unique<TrayState>(m_context.controller(), m_context.userConnect(), m_lifecycle);
    connect(m_trayState.get(), &TrayState::messageRequested, m_ui->messages(),
            qOverload<const QString&>(&MessageBar::show));
    m_tray = std::make_unique<SystemTray>(*m_trayState);
    m_sessionNotifier = makeSessionNotifier(
        NotifierIdentity{QGuiApplication::applicationDisplayName(), QGuiApplication::desktopFileName(),
                         QGuiApplication::desktopFileName(),
                         QGuiApplication::windowIcon().pixmap(QSize(64, 64)).toImage()},
        m_context.logger(), m_tray.get());
    m_notices->setNotifier(m_sessionNotifier ? m_sessionNotifier.get() : m_tray.get());
    m_notices->setDemoEngine(m_context.config().demoEngine);
    connect(m_trayState.get(), &TrayState::showWindowRequested, this, &DesktopApp::showWindow);
    if (!m_tray->show())
        m_context.logger().log(QStringLiteral("APP TRAY: this desktop has no system tray"));
}

void DesktopApp::showWindow() {
    if (!m_window)
        return; // still starting: the window comes up by itself
    if (m_window->visibility() == QWindow::Minimized || m_window->visibility() == QWindow::Hidden)
        m_window->showNormal();
    m_window->raise();
    m_window->requestActivate();
}

void DesktopApp::feedWindowActivity() {
    if (!m_ui || !m_window)
        return;
    const QWindow::Visibility visibility = m_window->visibility();
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                        visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    if (m_started) // a resume means something only once the root application runs
        m_ui->app()->setWindowActive(active);
    // Exposure is what the platform knows of the window being seen: on some, a window fully
    // covered by others is not exposed.
    m_ui->app()->setWindowCovered(visibility != QWindow::Hidden && visibility != QWindow::Minimized &&
                                  !m_window->isExposed());
}

// The application is going away without a close request (its event loop has ended): run the
// exit clean-up now, on an event loop of its own, before the process goes.
void DesktopApp::onAboutToQuit() {
    if (m_lifecycle.cleanupFinished())
        return;
    if (m_ui)
        m_ui->app()->detached();
    else
        m_lifecycle.cleanupBeforeExit();
    QEventLoop loop;
    connect(&m_lifecycle, &AppLifecycle::finished, &loop, &QEventLoop::quit);
    if (!m_lifecycle.cleanupFinished())
        loop.exec();
}

bool DesktopApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit && event->spontaneous() && m_preventClose) {
        if (!m_lifecycle.cleanupStarted())
            m_lifecycle.onWindowClose();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        m_lifecycle.onWindowClose();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::Expose)
        feedWindowActivity(); // isExposed() already tells the new state
    return QObject::eventFilter(watched, event);
}

void DesktopApp::destroyWindow() {
    if (m_window)
        m_window->close();
    QCoreApplication::quit();
}

} // namespace morvane
