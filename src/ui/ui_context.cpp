/*
 * Builds the objects the QML screens work with, wires their signals together and hands the whole
 * set to QML as one singleton. Long-lived states are made in the constructor, in an order where
 * each one's collaborators already exist; the overlaid pages are only registered with the
 * navigator as makers. Messages from the states end in the one MessageBar. A host calls
 * prepareEngine() and install() before it loads QML, and create() then returns the installed
 * context rather than a new one.
 */
#include "ui/ui_context.h"

#include "services/vpn_controller.h"
#include "ui/app/theme_controller.h"
#include "ui/app/vpn_app_state.h"
#include "ui/dialogs/gate_dialogs.h"
#include "ui/format.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/overlays.h"
#include "ui/screens/auth/forgot_password_screen_state.h"
#include "ui/screens/auth/login_screen_state.h"
#include "ui/screens/auth/register_screen_state.h"
#include "ui/screens/auth/sign_in_pages.h"
#include "ui/screens/home/home_screen_state.h"
#include "ui/screens/home/home_tab_state.h"
#include "ui/screens/info/info_pages_state.h"
#include "ui/screens/notifications/notifications_screen_state.h"
#include "ui/screens/premium/plans_page_state.h"
#include "ui/screens/premium/premium_screen_state.h"
#include "ui/screens/profile/profile_screen_state.h"
#include "ui/screens/servers/servers_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/splash/splash_screen_state.h"
#include "ui/shell/drawer_state.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>

namespace morvane {

namespace {
// A QPointer turns null when the context is destroyed, so no dangling pointer stays behind between
// two hosts.
QPointer<UiContext> s_installed;
} // namespace

// Each state gets what it uses, and only that, out of everything the window stands on.
UiContext::UiContext(UiServices s, QObject* parent)
    : QObject(parent), m_services(s), m_navigator(std::make_unique<Navigator>()),
      m_overlays(std::make_unique<Overlays>()), m_messages(std::make_unique<MessageBar>(s.clock)),
      m_signIn(std::make_unique<SignInPages>(s.auth, *m_navigator, *m_messages)),
      m_gate(std::make_unique<GateDialogs>(*m_overlays)),
      m_theme(std::make_unique<ThemeController>(ThemeController::Services{s.preferences})),
      m_app(std::make_unique<VpnAppState>(VpnAppState::Services{s.auth, s.clock, s.controller, s.forceUpdate,
                                                                s.lifecycle, s.logger, s.notifications,
                                                                s.plans, s.remoteRefresh},
                                          *m_gate, *m_messages, *m_overlays)),
      m_splash(std::make_unique<SplashScreenState>(SplashScreenState::Services{s.clock, s.forceUpdate},
                                                   *m_navigator, *m_gate, *m_messages)),
      m_home(std::make_unique<HomeScreenState>(HomeScreenState::Services{s.notifications}, *m_navigator)),
      m_homeTab(std::make_unique<HomeTabState>(
          HomeTabState::Services{s.appSettings, s.auth, s.config, s.controller, s.interstitials, s.logger,
                                 s.notifications, s.plans, s.preferences, s.userConnect},
          *m_navigator, *m_overlays)),
      m_drawer(std::make_unique<DrawerState>(DrawerState::Services{s.auth}, *m_navigator, *m_home)),
      m_premium(std::make_unique<PremiumScreenState>(planOverviewServices(), *m_navigator)),
      m_servers(std::make_unique<ServersScreenState>(
          ServersScreenState::Services{s.appSettings, s.auth, s.controller, s.interstitials, s.latency,
                                       s.logger, s.plans, s.preferences, s.servers},
          *m_home)),
      m_profile(std::make_unique<ProfileScreenState>(
          ProfileScreenState::Services{s.auth, s.clock, s.config, s.logger, s.plans}, *m_navigator,
          *m_messages, *m_overlays)) {
    // MessageBar::show is overloaded, so the connection has to name the overload that takes just a
    // text.
    connect(m_homeTab.get(), &HomeTabState::messageRequested, m_messages.get(),
            qOverload<const QString&>(&MessageBar::show));
    connect(m_drawer.get(), &DrawerState::messageRequested, m_messages.get(),
            qOverload<const QString&>(&MessageBar::show));
    // After a logout from the profile, the screens that show the identity read it again.
    connect(m_profile.get(), &ProfileScreenState::identityRechecked, m_drawer.get(), &DrawerState::refresh);
    connect(m_profile.get(), &ProfileScreenState::identityRechecked, m_premium.get(),
            &PremiumScreenState::refresh);
    // The tabs are handed over here and not through the home state's constructor, because the
    // servers state itself needs *m_home and can only be made after it.
    m_home->setTabs({m_homeTab.get(), m_servers.get(), m_premium.get(), m_profile.get()});
    addPageMakers();
}

// The makers run later, when the navigator calls them. Each returns a new object without a parent,
// and the context keeps no pointer to it.
void UiContext::addPageMakers() {
    using Page = Navigator::Page;
    // This reference and the next bind to members, so the lambdas that capture them stay valid
    // after this method returns, as long as the context lives.
    Navigator& navigator = *m_navigator;
    const UiServices& s = m_services;
    navigator.setStateMaker(Page::Notifications, [&s, &navigator] {
        return new NotificationsScreenState(NotificationsScreenState::Services{s.notifications}, navigator);
    });
    navigator.setStateMaker(Page::Settings, [this, &s, &navigator] {
        auto* page = new SettingsScreenState(
            SettingsScreenState::Services{s.autostart, s.clock, s.config, s.controller, s.diagnosticsReport,
                                          s.logger, s.package, s.plans, s.preferences, s.urlLauncher},
            navigator);
        // The connection belongs to this one page object and ends with it, so repeated openings do
        // not pile up duplicate messages.
        connect(page, &SettingsScreenState::messageRequested, m_messages.get(),
                qOverload<const QString&>(&MessageBar::show));
        return page;
    });
    navigator.setStateMaker(
        Page::Plans, [this, &navigator] { return new PlansPageState(planOverviewServices(), navigator); });
    // The three pages share one state type. The maker does not capture the page, so the state is
    // not told which of them it serves.
    for (const Page info : {Page::Support, Page::About, Page::Privacy})
        navigator.setStateMaker(info, [&s, &navigator] {
            return new InfoPagesState(InfoPagesState::Services{s.config}, navigator);
        });
    // All three sign-in pages work on the same SignInPages object, so what it holds outlasts any
    // single page.
    SignInPages& signIn = *m_signIn;
    navigator.setStateMaker(Page::Login, [&signIn] { return new LoginScreenState(signIn); });
    navigator.setStateMaker(Page::Register, [&signIn] { return new RegisterScreenState(signIn); });
    navigator.setStateMaker(Page::ForgotPassword,
                            [&signIn] { return new ForgotPasswordScreenState(signIn); });
}

// Used by both the Premium tab and the Plans page, so they stand on the same services. The
// constructor calls it within its initialiser list, which works because m_services is declared
// before the other members and is already set.
PlanOverview::Services UiContext::planOverviewServices() const {
    return PlanOverview::Services{m_services.auth, m_services.config, m_services.plans,
                                  m_services.urlLauncher};
}

// Defined here, where the forward-declared types are complete. Members go in reverse order of
// declaration, so the screen states are destroyed before the navigator, overlays and message bar
// they refer to.
UiContext::~UiContext() = default;

// Takes no ownership; a later call replaces the earlier context, and null clears it.
void UiContext::install(UiContext* context) {
    s_installed = context;
}

UiContext* UiContext::create(QQmlEngine*, QJSEngine*) {
    Q_ASSERT_X(s_installed, "UiContext::create", "no UiContext installed before the QML loaded");
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // belongs to C++ code.
    QJSEngine::setObjectOwnership(s_installed.data(), QJSEngine::CppOwnership);
    return s_installed.data();
}

// May be called for several engines: the import path is set on each, while the style and the fonts
// are set up once per process through the static initialisers.
void UiContext::prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The customised backgrounds need a style that allows them.
    static const bool styled = [] {
        // Qt Quick Controls fixes its style when its QML is first loaded, so this has to run
        // before that.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        return true;
    }();
    Q_UNUSED(styled);
    // Needs a running QGuiApplication, since both the font database and the application font
    // depend on it. Once is enough, as application fonts are shared by all engines.
    static const bool loaded = [] {
        for (const char* file : {"Roboto-Regular", "Roboto-Medium", "Roboto-Bold", "Roboto-Black"})
            QFontDatabase::addApplicationFont(
                QStringLiteral(":/Morvane/assets/fonts/%1.ttf").arg(QLatin1String(file)));
        QFontDatabase::addApplicationFont(QStringLiteral(":/Morvane/assets/icons/MaterialIcons-Regular.ttf"));
        // The bundled face for every text, also the plain Text items that do not inherit the
        // window's font.
        QFont font = QGuiApplication::font();
        // Only the family is replaced; the size and the other attributes of the platform's font
        // are kept.
        font.setFamilies({QStringLiteral("Roboto")});
        QGuiApplication::setFont(font);
        return true;
    }();
    Q_UNUSED(loaded);
}

VpnController* UiContext::controller() const {
    // The services hold a reference, so this is the address of the shared controller and not of a
    // copy.
    return &m_services.controller;
}

// QML cannot call a free C++ function, so this passes the call on to the one in format.
QString UiContext::flagAsset(const QString& country) const {
    return format::flagAsset(country);
}

} // namespace morvane
